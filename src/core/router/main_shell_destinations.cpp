/*
 * Builds the tab list for a role: four fixed tabs, then one more for an admin or a seller. The
 * order follows the branch numbers in RouteTable, where "/servers" is 1 and "/settings" is 3.
 */
#include "core/router/main_shell_destinations.h"

namespace tarnek {

QVector<ShellDestination> mainShellDestinations(UserRole role) {
  QVector<ShellDestination> tabs{
      {QStringLiteral("shield"), QStringLiteral("shield_filled"), QStringLiteral("VPN"), QStringLiteral("VPN")},
      {QStringLiteral("dns"), QStringLiteral("dns_filled"), QStringLiteral("Servers"), QStringLiteral("Servidores")},
      {QStringLiteral("person"), QStringLiteral("person_filled"), QStringLiteral("Account"), QStringLiteral("Cuenta")},
      {QStringLiteral("settings"), QStringLiteral("settings_filled"), QStringLiteral("Settings"),
       QStringLiteral("Ajustes")},
  };
  // The extra tab lands at index 4, the number of the management branch. Both roles share its
  // icons and differ in the labels.
  if (role == UserRole::admin) {
    tabs.append({QStringLiteral("admin_panel"), QStringLiteral("admin_panel_filled"), QStringLiteral("Management"),
                 QString::fromUtf8("Gestión")});
  } else if (role == UserRole::seller) {
    tabs.append({QStringLiteral("admin_panel"), QStringLiteral("admin_panel_filled"), QStringLiteral("Clients"),
                 QStringLiteral("Clientes")});
  }
  return tabs;
}

}  // namespace tarnek
