#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/l10n/active_locale.h"
#include "core/l10n/sign_in_texts.h"

namespace tarnek {

// The sign-in texts of the active language as the QML singleton `AuthTexts`:
// `AuthTexts.all.logIn`. A language change updates every binding.
class SignInTextsSingleton : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AuthTexts)
  QML_SINGLETON
  Q_PROPERTY(QVariantMap all READ all NOTIFY changed)

 public:
  explicit SignInTextsSingleton(QObject* parent = nullptr) : QObject(parent) {
    connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &SignInTextsSingleton::changed);
  }
  QVariantMap all() const { return SignInTexts::all(ActiveLocale::instance().localizations()); }

 signals:
  void changed();
};

}  // namespace tarnek
