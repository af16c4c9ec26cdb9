#pragma once

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace tarnek {

// State and typing rules of the on-screen television keyboard. Lengths count code points, so
// a cut or a Delete never splits a surrogate pair.
class TvKeyboardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY maxLengthChanged)
  Q_PROPERTY(bool obscureText READ obscureText WRITE setObscureText NOTIFY modeChanged)
  Q_PROPERTY(KeyboardType keyboardType READ keyboardType WRITE setKeyboardType NOTIFY modeChanged)
  Q_PROPERTY(QJSValue transform READ transform WRITE setTransform NOTIFY transformChanged)
  Q_PROPERTY(bool caps READ caps NOTIFY modeChanged)
  Q_PROPERTY(bool symbols READ symbols NOTIFY modeChanged)
  Q_PROPERTY(bool reveal READ reveal NOTIFY modeChanged)
  Q_PROPERTY(bool numbersOnly READ numbersOnly NOTIFY modeChanged)
  Q_PROPERTY(bool upperCaseLabels READ upperCaseLabels NOTIFY modeChanged)
  Q_PROPERTY(QString preview READ preview NOTIFY previewChanged)
  Q_PROPERTY(QVariantList rows READ rows NOTIFY modeChanged)
  Q_PROPERTY(QStringList wideKeys READ wideKeys NOTIFY modeChanged)
  Q_PROPERTY(QString firstFocus READ firstFocus NOTIFY modeChanged)

 public:
  enum KeyboardType { Text, Email, Number, Phone };
  Q_ENUM(KeyboardType)
  using Transform = std::function<QString(const QString&)>;

  explicit TvKeyboardModel(QObject* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  int maxLength() const { return maxLength_; }  // 0 or less: no limit
  void setMaxLength(int maxLength);
  bool obscureText() const { return obscureText_; }
  void setObscureText(bool on);
  KeyboardType keyboardType() const { return keyboardType_; }
  void setKeyboardType(KeyboardType type);
  QJSValue transform() const { return jsTransform_; }
  void setTransform(const QJSValue& transform);
  void setTransform(Transform transform);

  bool caps() const { return caps_; }
  bool symbols() const { return symbols_; }
  bool reveal() const { return reveal_; }
  bool numbersOnly() const { return keyboardType_ == Number || keyboardType_ == Phone; }
  // One line of the text: a blank when empty, one "•" per code point for a hidden field.
  QString preview() const;
  // The character rows from top to bottom: digits, then letters or symbols, then the extra row.
  QVariantList rows() const;
  // The wide keys in order: "shift", "symbols", "space", "backspace" (numbers-only: Delete).
  QStringList wideKeys() const;
  // The wide key that takes the focus first.
  QString firstFocus() const { return numbersOnly() ? QStringLiteral("backspace") : QStringLiteral("shift"); }

  // Character keys show upper case while caps is on outside symbols mode.
  bool upperCaseLabels() const { return caps_ && !symbols_; }
  Q_INVOKABLE QString keyLabel(const QString& key) const { return upperCaseLabels() ? key.toUpper() : key; }
  Q_INVOKABLE void type(const QString& key);
  Q_INVOKABLE void space() { type(QStringLiteral(" ")); }
  Q_INVOKABLE void deleteLast();
  Q_INVOKABLE void toggleCaps();
  Q_INVOKABLE void toggleSymbols();
  Q_INVOKABLE void toggleReveal();

  static qsizetype codePoints(const QString& text);

 signals:
  void textChanged();
  void maxLengthChanged();
  void modeChanged();
  void transformChanged();
  void previewChanged();

 private:
  QString applyTransform(const QString& text) const;

  QString text_;
  int maxLength_ = 0;
  bool obscureText_ = false;
  KeyboardType keyboardType_ = Text;
  QJSValue jsTransform_;
  Transform transform_;
  bool caps_ = false;
  bool symbols_ = false;
  bool reveal_ = false;
};

}  // namespace tarnek
