#pragma once

#include <QString>
#include <QVector>
#include <optional>

#include "core/l10n/generated/app_localizations.h"
#include "core/utils/app_error.h"

namespace tarnek {

// User-facing text of an error: the code's entry in the active language, else the error's message.
struct AppErrorL10n {
  static QString localized(const AppError& error, const AppLocalizations& l10n);
  static bool hasEntry(const QString& code);
};

// Text of one validation problem; absent for a code outside the table.
struct ValidationDetailL10n {
  static std::optional<QString> localized(const ValidationDetail& detail, const AppLocalizations& l10n);
};

struct ValidacionesPorCampo {
  // The texts of the details for `field`, in order, joined by one blank; absent when none.
  static std::optional<QString> paraCampo(const QVector<ValidationDetail>& details, const QString& field,
                                          const AppLocalizations& l10n);
};

}  // namespace tarnek
