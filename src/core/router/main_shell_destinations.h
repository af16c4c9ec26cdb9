#pragma once

#include <QString>
#include <QVector>

#include "core/l10n/generated/app_localizations.h"
#include "core/auth/user_role.h"

namespace tarnek {

// One tab of the shell: icon names of the app's icon set and the label in both languages.
struct ShellDestination {
  QString icon;
  QString selectedIcon;
  QString labelEn;
  QString labelEs;

  QString label(const AppLocalizations& l10n) const { return l10n.pick(labelEn, labelEs); }
};

// MainShell's tabs for a role: VPN, Servers, Account, Settings, and the management tab for
// admin ("Management") or seller ("Clients").
QVector<ShellDestination> mainShellDestinations(UserRole role);

}  // namespace tarnek
