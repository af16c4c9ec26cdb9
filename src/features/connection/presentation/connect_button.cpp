/*
 * Maps a tunnel status to the look of the connect button and offers that look to QML. A status
 * name written from QML is turned into the enum, the look is rebuilt for the current language, and
 * one changed signal makes the bindings read it again. A language change takes the same path
 * through update, with the status kept.
 */
#include "features/connection/presentation/connect_button.h"

#include "core/l10n/active_locale.h"

namespace tarnek {
namespace {

// Shared by the passing states: connecting, negotiating, reconnecting and disconnecting.
const QColor kAmber(0xFF, 0xC1, 0x07);
const QColor kOrange(0xFF, 0x98, 0x00);

}  // namespace

// The values are positional, so they must follow the field order of ConnectButtonLook: after the
// two colours come enabled, pulsing and spinning. Disconnected leaves the switch and gets the look
// at the end.
ConnectButtonLook connectButtonLook(TunnelStatus status, const AppLocalizations& l) {
  switch (status) {
    case TunnelStatus::connected:
      return {l.pick(QStringLiteral("Connected"), QStringLiteral("Conectado")), QStringLiteral("power"),
              QColor(0x00, 0xC8, 0x53), QColor(0x00, 0xA0, 0x43), true, true, false,
              l.pick(QStringLiteral("Press to disconnect"), QStringLiteral("Pulsa para desconectar"))};
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
      return {l.pick(QStringLiteral("Connecting"), QStringLiteral("Conectando")), QStringLiteral("sync"), kAmber,
              kOrange, true, false, true, l.pick(QStringLiteral("Press to cancel"), QStringLiteral("Pulsa para cancelar"))};
    case TunnelStatus::reconnecting:
      return {l.pick(QStringLiteral("Reconnecting"), QStringLiteral("Reconectando")), QStringLiteral("sync"), kAmber,
              kOrange, true, false, true};
    case TunnelStatus::disconnecting:
      return {l.pick(QStringLiteral("Disconnecting..."), QStringLiteral("Desconectando...")),
              QStringLiteral("sync_disabled"), kAmber, kOrange, false, false, false};
    case TunnelStatus::failed:
      return {l.pick(QStringLiteral("Retry"), QStringLiteral("Reintentar")), QStringLiteral("error_outline"),
              QColor(0xE5, 0x39, 0x35), QColor(0xFF, 0x57, 0x22), true, false, false};
    case TunnelStatus::disconnected:
      break;
  }
  return {l.pick(QStringLiteral("Connect"), QStringLiteral("Conectar")), QStringLiteral("power"),
          QColor(0x1A, 0x73, 0xE8), QColor(0x0D, 0x47, 0xA1), true, false, false};
}

// Compares against tunnelStatusName, so the spelling of the names lives in one place. A status
// added to the enum must be added to this list too, or its name would resolve to disconnected.
TunnelStatus tunnelStatusFromName(const QString& name) {
  for (auto s : {TunnelStatus::disconnected, TunnelStatus::connecting, TunnelStatus::negotiating,
                 TunnelStatus::connected, TunnelStatus::reconnecting, TunnelStatus::disconnecting,
                 TunnelStatus::failed}) {
    if (tunnelStatusName(s) == name) return s;
  }
  return TunnelStatus::disconnected;
}

ConnectButtonModel::ConnectButtonModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ConnectButtonModel::update);
  update();
}

QString ConnectButtonModel::status() const { return tunnelStatusName(status_); }

// After an unknown name, status() reads back as the name of disconnected, not as the text that was
// written.
void ConnectButtonModel::setStatus(const QString& status) {
  status_ = tunnelStatusFromName(status);
  update();
}

// look_ is replaced before the signal, because bindings read the getters while it is being
// emitted.
void ConnectButtonModel::update() {
  look_ = connectButtonLook(status_, ActiveLocale::instance().localizations());
  emit changed();
}

}  // namespace tarnek
