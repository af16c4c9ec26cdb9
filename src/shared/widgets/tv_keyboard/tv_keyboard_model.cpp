/*
 * Turns key presses into edits of one string and derives from the mode flags what the keyboard
 * shows. type() and deleteLast() both end in setText(), which signals only on a real change, and
 * the constructor forwards that signal and modeChanged to previewChanged. rows(), wideKeys() and
 * preview() store nothing: they are rebuilt from the current state on each call.
 */
#include "shared/widgets/tv_keyboard/tv_keyboard_model.h"

namespace tarnek {
namespace {

QStringList chars(const QString& keys) {
  QStringList out;
  for (const QChar c : keys) out << QString(c);
  return out;
}

// The first `count` code points of `text`.
QString leftCodePoints(const QString& text, qsizetype count) {
  qsizetype i = 0;
  for (qsizetype n = 0; i < text.size() && n < count; ++n) {
    // A full surrogate pair takes two units and counts once; a lone half counts as one, the same
    // rule as in codePoints(). For an "a", an emoji and a "b" with count 2, i goes 0, 1, 3 and the
    // cut falls after the emoji.
    i += (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
  }
  return text.left(i);
}

}  // namespace

TvKeyboardModel::TvKeyboardModel(QObject* parent) : QObject(parent) {
  connect(this, &TvKeyboardModel::textChanged, this, &TvKeyboardModel::previewChanged);
  connect(this, &TvKeyboardModel::modeChanged, this, &TvKeyboardModel::previewChanged);
}

qsizetype TvKeyboardModel::codePoints(const QString& text) {
  qsizetype n = 0;
  for (qsizetype i = 0; i < text.size(); ++i, ++n) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return n;
}

void TvKeyboardModel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit textChanged();
}

void TvKeyboardModel::setMaxLength(int maxLength) {
  if (maxLength == maxLength_) return;
  // A lower limit does not shorten text_; type() then refuses keys until deleteLast() brings the
  // text below it.
  maxLength_ = maxLength;
  emit maxLengthChanged();
}

void TvKeyboardModel::setObscureText(bool on) {
  if (on == obscureText_) return;
  obscureText_ = on;
  emit modeChanged();
}

void TvKeyboardModel::setKeyboardType(KeyboardType type) {
  if (type == keyboardType_) return;
  keyboardType_ = type;
  emit modeChanged();
}

void TvKeyboardModel::setTransform(const QJSValue& transform) {
  jsTransform_ = transform;
  // The script and the native transform replace each other, so the last one set wins. Text already
  // typed is not run through it.
  transform_ = nullptr;
  emit transformChanged();
}

void TvKeyboardModel::setTransform(Transform transform) {
  jsTransform_ = QJSValue();
  transform_ = std::move(transform);
  emit transformChanged();
}

QString TvKeyboardModel::applyTransform(const QString& text) const {
  if (transform_) return transform_(text);
  if (jsTransform_.isCallable()) {
    const QJSValue out = QJSValue(jsTransform_).call({QJSValue(text)});
    // A script that throws or returns undefined or null leaves the text as typed.
    if (!out.isError() && !out.isUndefined() && !out.isNull()) return out.toString();
  }
  return text;
}

QString TvKeyboardModel::preview() const {
  if (text_.isEmpty()) return QStringLiteral(" ");
  if (obscureText_ && !reveal_) return QString(codePoints(text_), QChar(0x2022));
  return text_;
}

QVariantList TvKeyboardModel::rows() const {
  QVariantList out{chars(QStringLiteral("1234567890"))};
  if (numbersOnly()) return out;
  if (symbols_) {
    out << chars(QStringLiteral("!#$%&*+-/=")) << chars(QStringLiteral("?^_{}|~()[]"))
        << chars(QStringLiteral(",:;<>'\""));
    return out;
  }
  out << chars(QStringLiteral("qwertyuiop")) << chars(QStringLiteral("asdfghjkl"))
      << chars(QStringLiteral("zxcvbnm"));
  if (keyboardType_ == Email) {
    out << QStringList{QStringLiteral("@"), QStringLiteral("."), QStringLiteral("-"), QStringLiteral("_"),
                       QStringLiteral(".com")};
  } else {
    out << QStringList{QStringLiteral("-"), QStringLiteral("."), QStringLiteral("_"), QStringLiteral("@")};
  }
  return out;
}

QStringList TvKeyboardModel::wideKeys() const {
  if (numbersOnly()) return {QStringLiteral("backspace")};
  return {QStringLiteral("shift"), QStringLiteral("symbols"), QStringLiteral("space"), QStringLiteral("backspace")};
}

void TvKeyboardModel::type(const QString& key) {
  if (maxLength_ > 0 && codePoints(text_) >= maxLength_) return;
  // The transform sees the whole text with the new key, not the key alone.
  QString next = applyTransform(text_ + (caps_ ? key.toUpper() : key));
  // The transform may lengthen the text, so the limit is applied again: with a limit of 4, "123"
  // plus "4" turned into "12/34" is cut to "12/3".
  if (maxLength_ > 0 && codePoints(next) > maxLength_) next = leftCodePoints(next, maxLength_);
  setText(next);
}

void TvKeyboardModel::deleteLast() {
  if (text_.isEmpty()) return;
  qsizetype cut = 1;
  if (text_.size() >= 2 && text_.back().isLowSurrogate() && text_.at(text_.size() - 2).isHighSurrogate()) cut = 2;
  setText(text_.left(text_.size() - cut));
}

void TvKeyboardModel::toggleCaps() {
  caps_ = !caps_;
  emit modeChanged();
}

void TvKeyboardModel::toggleSymbols() {
  symbols_ = !symbols_;
  emit modeChanged();
}

void TvKeyboardModel::toggleReveal() {
  reveal_ = !reveal_;
  emit modeChanged();
}

}  // namespace tarnek
