#pragma once

#include <QString>
#include <QVariantMap>

#include "core/l10n/generated/app_localizations.h"

namespace tarnek {

// Texts of the sign-in, registration, recovery, lock and welcome screens, English and Spanish
// side by side, looked up by key.
struct SignInTexts {
  // The key's text in the given language; an unknown key gives an empty text.
  static QString text(const char* key, const AppLocalizations& l10n);
  // The key's text in the active language.
  static QString text(const char* key);
  // Every text of the active language, by key.
  static QVariantMap all(const AppLocalizations& l10n);
};

}  // namespace tarnek
