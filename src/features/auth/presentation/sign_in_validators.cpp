/*
 * Checks typed sign-in text, cleans codes for input fields and locations, and keeps service
 * complaints tied to the text that caused them. Where a check has several tests, the first that
 * fails picks the complaint. FieldComplaints stays silent until record() has been called, and
 * forField() then compares the current text with the recorded one on each read.
 */
#include "features/auth/presentation/sign_in_validators.h"

#include <QRegularExpression>
#include <QUrl>

#include "core/l10n/app_error_l10n.h"
#include "core/l10n/sign_in_texts.h"

namespace tarnek {

// Expects trimmed text, since $ would also match before a final line break. The last group must
// occur at least once, so a domain without a dot fails, as does one with two dots in a row or one
// at the end.
bool SignInValidators::emailLooksValid(const QString& trimmed) {
  // \w is ASCII here: letters, digits and underscore only.
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.+-]+@[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+$"));
  return pattern.match(trimmed).hasMatch();
}

QString SignInValidators::email(const QString& text, const AppLocalizations& l10n) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return SignInTexts::text("enterEmail", l10n);
  if (!emailLooksValid(trimmed)) return SignInTexts::text("invalidEmail", l10n);
  return {};
}

QString SignInValidators::loginPassword(const QString& text, const AppLocalizations& l10n) {
  return text.isEmpty() ? SignInTexts::text("enterPassword", l10n) : QString();
}

QString SignInValidators::newPassword(const QString& text, const AppLocalizations& l10n) {
  if (text.isEmpty()) return SignInTexts::text("enterNewPassword", l10n);
  // Seven fails and eight passes, counted in UTF-16 units, so a character outside the basic plane
  // counts as two.
  if (text.size() < 8) return SignInTexts::text("minimumEight", l10n);
  return {};
}

QString SignInValidators::confirmation(const QString& password, const QString& confirmation,
                                       const AppLocalizations& l10n) {
  // Compares exactly, case and blanks included. Two empty texts agree, so emptiness is left to
  // newPassword().
  return password != confirmation ? SignInTexts::text("passwordsDontMatch", l10n) : QString();
}

QString SignInValidators::sixDigits(const QString& code, const AppLocalizations& l10n) {
  // Looks at the length alone; that the characters are digits rests on the text having gone
  // through digitsOnly() first.
  return code.size() != 6 ? SignInTexts::text("enterSixDigits", l10n) : QString();
}

QString SignInValidators::recoveryEmail(const QString& text, const AppLocalizations& l10n) {
  return text.isEmpty() ? SignInTexts::text("enterEmail", l10n) : QString();
}

// Stops as soon as the result is full: "12 34-5678" gives "123456". Digits of other scripts are
// dropped, and a maxLength of 0 gives an empty text.
QString SignInValidators::digitsOnly(const QString& text, int maxLength) {
  QString out;
  for (const QChar c : text) {
    if (out.size() >= maxLength) break;
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  }
  return out;
}

QString SignInValidators::encodedCode(const QString& code) {
  const QString trimmed = code.trimmed();
  // Percent-encoding yields plain ASCII, so the Latin-1 conversion loses nothing: "é" becomes
  // "%C3%A9".
  return trimmed.isEmpty() ? QString() : QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
}

// Replaces the previous record as a whole; complaints from two answers are never mixed.
void FieldComplaints::record(QVector<ValidationDetail> details, QString email, QString password) {
  details_ = std::move(details);
  sentEmail_ = std::move(email);
  sentPassword_ = std::move(password);
  sent_ = true;
}

QString FieldComplaints::forField(const QString& field, const QString& current, const AppLocalizations& l10n) const {
  if (!sent_) return {};
  // Any field name other than "email" is compared with the sent password.
  const QString& sent = field == QLatin1String("email") ? sentEmail_ : sentPassword_;
  // An edit hides the complaint, and typing the sent text again brings it back.
  if (current != sent) return {};
  return ValidacionesPorCampo::paraCampo(details_, field, l10n).value_or(QString());
}

}  // namespace tarnek
