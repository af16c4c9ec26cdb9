#pragma once

#include <QJSValue>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarnek {

// QML face of the active texts, one per engine. `t` and `errorText` are function-valued
// properties: a binding such as `L10n.t("Retry", "Reintentar")` reads the property, so a
// language change re-evaluates every text at once.
class AppLocaleSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(L10n)
  QML_SINGLETON
  Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY changed)
  Q_PROPERTY(bool spanish READ spanish NOTIFY changed)
  Q_PROPERTY(QJSValue t READ t NOTIFY changed)
  Q_PROPERTY(QJSValue errorText READ errorTextFunction NOTIFY changed)
  Q_PROPERTY(QJSValue fieldErrors READ fieldErrorsFunction NOTIFY changed)

 public:
  explicit AppLocaleSingleton(QJSEngine* engine, QObject* parent = nullptr);
  static AppLocaleSingleton* create(QQmlEngine*, QJSEngine* engine) { return new AppLocaleSingleton(engine); }

  // t(english, spanish) → the text of the active language.
  QJSValue t() const;
  // errorText({code, message, params}) → the error's text in the active language.
  QJSValue errorTextFunction() const;
  // fieldErrors(details, field) → the field's validation texts joined by blanks, "" when none.
  QJSValue fieldErrorsFunction() const;

  QString language() const;
  void setLanguage(const QString& language);
  bool spanish() const;

  // Text of an error given as {code, message, params}; unknown codes give the message.
  Q_INVOKABLE QString errorTextOf(const QVariantMap& error) const;
  // Text of the validation details (a list of {field, code, params}) for one field; "" when none.
  Q_INVOKABLE QString fieldErrorsOf(const QVariantList& details, const QString& field) const;

 signals:
  void changed();

 private:
  QJSEngine* engine_;
  QJSValue pickEnglish_;
  QJSValue pickSpanish_;
  mutable QJSValue errorText_;
  mutable QJSValue fieldErrors_;
};

}  // namespace tarnek
