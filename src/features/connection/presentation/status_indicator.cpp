/*
 * Turns a tunnel status and its coverage into a label, colour and icon, and keeps that result
 * ready for QML. The model stores the two inputs and one computed look. The setters and a change
 * of the active locale all lead to update(), which rebuilds the whole look and then emits changed,
 * so label, colour and icon come from the same inputs.
 */
#include "features/connection/presentation/status_indicator.h"

#include "core/l10n/active_locale.h"
#include "features/connection/presentation/connect_button.h"

namespace tarnek {

StatusIndicatorLook statusIndicatorLook(TunnelStatus status, TunnelCoverage coverage, const AppLocalizations& l) {
  const QColor grey(0x9E, 0x9E, 0x9E);
  const QColor amber(0xFF, 0xC1, 0x07);
  switch (status) {
    case TunnelStatus::connecting:
      return {l.pick(QStringLiteral("Connecting..."), QStringLiteral("Conectando...")), amber, QStringLiteral("sync")};
    case TunnelStatus::negotiating:
      return {l.pick(QStringLiteral("Negotiating protocol..."), QStringLiteral("Negociando protocolo...")), amber,
              QStringLiteral("route")};
    case TunnelStatus::connected:
      // Coverage is looked at in this state alone: connected with systemProxyOnly gives the orange
      // shield, connected with any other coverage the green lock.
      if (coverage == TunnelCoverage::systemProxyOnly) {
        return {l.pick(QStringLiteral("Browser protected"), QStringLiteral("Navegador protegido")),
                QColor(0xFF, 0x98, 0x00), QStringLiteral("shield")};
      }
      return {l.pick(QStringLiteral("Connected"), QStringLiteral("Conectado")), QColor(0x00, 0xC8, 0x53),
              QStringLiteral("lock")};
    case TunnelStatus::reconnecting:
      return {l.pick(QStringLiteral("Reconnecting..."), QStringLiteral("Reconectando...")), amber,
              QStringLiteral("refresh")};
    case TunnelStatus::disconnecting:
      return {l.pick(QStringLiteral("Disconnecting..."), QStringLiteral("Desconectando...")), grey,
              QStringLiteral("sync_disabled")};
    case TunnelStatus::failed:
      return {l.pick(QStringLiteral("Connection failed"), QStringLiteral("Error de conexión")),
              QColor(0xE5, 0x39, 0x35), QStringLiteral("error_outline")};
    // Leaves the switch for the return below, which also covers a value outside the enumerators.
    // With no default label, a compiler can warn when a new status is not handled here.
    case TunnelStatus::disconnected:
      break;
  }
  return {l.pick(QStringLiteral("Disconnected"), QStringLiteral("Desconectado")), grey, QStringLiteral("lock_open")};
}

StatusIndicatorModel::StatusIndicatorModel(QObject* parent) : QObject(parent) {
  // The label is stored as finished text, so a language switch has to rebuild it.
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &StatusIndicatorModel::update);
  // Fills look_ before the first read; without it the label would stay empty until a setter or a
  // locale change ran.
  update();
}

QString StatusIndicatorModel::status() const { return tunnelStatusName(status_); }

void StatusIndicatorModel::setStatus(const QString& status) {
  // Only the enum value is kept, so status() returns the name derived from it, not the string
  // passed in.
  status_ = tunnelStatusFromName(status);
  update();
}

void StatusIndicatorModel::setProxyOnly(bool proxyOnly) {
  coverage_ = proxyOnly ? TunnelCoverage::systemProxyOnly : TunnelCoverage::full;
  update();
}

void StatusIndicatorModel::update() {
  // The look is replaced before the signal, because bindings read the getters again as soon as
  // changed arrives. It is emitted even when the inputs stay the same.
  look_ = statusIndicatorLook(status_, coverage_, ActiveLocale::instance().localizations());
  emit changed();
}

}  // namespace tarnek
