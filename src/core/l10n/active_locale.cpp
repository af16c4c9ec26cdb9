/*
 * Keeps the one set of texts in use and signals only when a request selects a different set.
 */
#include "core/l10n/active_locale.h"

namespace tarnek {

ActiveLocale& ActiveLocale::instance() {
  static ActiveLocale locale;
  return locale;
}

void ActiveLocale::setLanguage(const QString& locale) {
  const AppLocalizations* next = &localizationsForLocale(locale);
  if (next == current_) return;
  current_ = next;
  emit changed();
}

}  // namespace tarnek
