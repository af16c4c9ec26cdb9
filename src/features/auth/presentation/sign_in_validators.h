#pragma once

#include <QString>
#include <QVector>

#include "core/l10n/generated/app_localizations.h"
#include "core/utils/app_error.h"

namespace tarnek {

// Field checks of the sign-in forms. Each answers the complaint text, or "" when the text passes.
struct SignInValidators {
  // Trimmed; empty, then "^[\w.+-]+@[\w-]+(\.[\w-]+)+$" with ASCII word characters.
  static QString email(const QString& text, const AppLocalizations& l10n);
  static bool emailLooksValid(const QString& trimmed);
  // Empty only, as typed.
  static QString loginPassword(const QString& text, const AppLocalizations& l10n);
  // Empty, then fewer than 8 characters, as typed.
  static QString newPassword(const QString& text, const AppLocalizations& l10n);
  static QString confirmation(const QString& password, const QString& confirmation, const AppLocalizations& l10n);
  // Exactly 6 characters.
  static QString sixDigits(const QString& code, const AppLocalizations& l10n);
  // Empty as typed (the recovery form has no format check).
  static QString recoveryEmail(const QString& text, const AppLocalizations& l10n);

  // Decimal digits only, at most 6: what a code field keeps of a typed or pasted text.
  static QString digitsOnly(const QString& text, int maxLength = 6);
  // "" for a code of blanks, else the trimmed code percent-encoded as one URL component.
  static QString encodedCode(const QString& code);
};

// Complaints from the service that stay under their field while its text is the one that was sent.
class FieldComplaints {
 public:
  void record(QVector<ValidationDetail> details, QString email, QString password);
  // The field's complaint texts joined by a blank, when `current` equals what was sent for it.
  QString forField(const QString& field, const QString& current, const AppLocalizations& l10n) const;
  const QVector<ValidationDetail>& details() const { return details_; }

 private:
  QVector<ValidationDetail> details_;
  QString sentEmail_;
  QString sentPassword_;
  bool sent_ = false;
};

}  // namespace tarnek
