#pragma once

#include <QObject>

#include "core/l10n/generated/app_localizations.h"

namespace tarnek {

// The process's active texts. A change notifies every listener at once.
class ActiveLocale : public QObject {
  Q_OBJECT

 public:
  static ActiveLocale& instance();

  const AppLocalizations& localizations() const { return *current_; }
  QString language() const { return current_->languageCode(); }
  // Any locale text; "en…" gives English, everything else Spanish.
  void setLanguage(const QString& locale);

 signals:
  void changed();

 private:
  const AppLocalizations* current_ = &AppLocalizations::spanish();
};

}  // namespace tarnek
