/*
 * Turns the connection state into the Spanish texts and menu entries that the tray and the
 * notifications show. The functions keep no state of their own. trayStatusFor gives the label and
 * busy flag that traySignature, trayToolTip and trayMenuFor then take, and server texts pass
 * through plainLine before they reach a label or a notification.
 */
#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

// Other_Control covers tab, carriage return and line feed; U+2028 and U+2029 have categories of
// their own, hence the two further tests.
bool isLineBreaking(QChar c) {
  const QChar::Category cat = c.category();
  return cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

}  // namespace

QString plainLine(const QString& text) {
  QString out = text;
  // Replacement is one for one, so the length stays the same: a carriage return plus line feed
  // becomes two blanks.
  for (QChar& c : out) {
    if (isLineBreaking(c)) c = u' ';
  }
  return out;
}

QString serverLabelFor(const DesktopConnectionState& state) {
  if (state.serverName) return plainLine(*state.serverName);
  if (state.serverCountry) return plainLine(*state.serverCountry);
  return QStringLiteral("VPN");
}

TrayStatus trayStatusFor(const DesktopConnectionState& state) {
  switch (state.status) {
    case TunnelStatus::connected:
      return {QStringLiteral("Conectado") + kDash + serverLabelFor(state), false};
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
      return {QStringLiteral("Conectando\u2026"), true};
    case TunnelStatus::reconnecting:
      return {QStringLiteral("Reconectando\u2026"), true};
    case TunnelStatus::disconnecting:
      return {QStringLiteral("Desconectando\u2026"), true};
    case TunnelStatus::failed:
      return {QStringLiteral("Error de conexi\u00f3n"), false};
    case TunnelStatus::disconnected:
      // Shares the final return, which also answers for a value outside the enumerators.
      break;
  }
  return {QStringLiteral("Desconectado"), false};
}

QString traySignature(const TrayStatus& status, bool connected, bool autostart) {
  // The three flags are fixed words at the end, so a '|' inside a server name cannot make two
  // different inputs give the same signature.
  return status.label + u'|' + flag(connected) + u'|' + flag(status.busy) + u'|' + flag(autostart);
}

QString trayToolTip(const TrayStatus& status) { return applicationName() + kDash + status.label; }

QVector<TrayMenuEntry> trayMenuFor(const TrayStatus& status, bool connected, bool autostart) {
  const TrayMenuEntry separator{.kind = TrayMenuKind::separator, .enabled = false};
  return {
      {.key = QStringLiteral("status"), .label = status.label, .enabled = false},
      separator,
      {.key = QStringLiteral("toggle"),
       .label = connected ? QStringLiteral("Desconectar") : QStringLiteral("Conectar"),
       .enabled = !status.busy},
      {.key = QStringLiteral("show"), .label = QStringLiteral("Abrir TarnekVPN")},
      separator,
      {.key = QStringLiteral("autostart"),
       .kind = TrayMenuKind::checkbox,
       .label = QStringLiteral("Iniciar con el sistema"),
       .checked = autostart},
      separator,
      {.key = QStringLiteral("quit"), .label = QStringLiteral("Salir")},
  };
}

std::optional<QString> notificationTextFor(TunnelStatus previous, const DesktopConnectionState& state) {
  // Compares the status alone, so a change of server while connected gives no text.
  if (state.status == previous) return std::nullopt;
  switch (state.status) {
    case TunnelStatus::connected:
      return QStringLiteral("Conectado a ") + serverLabelFor(state) + QStringLiteral(". Tu tr\u00e1fico est\u00e1 protegido.");
    case TunnelStatus::disconnected:
      // Coming from connecting, disconnecting or failed gives no text.
      if (previous == TunnelStatus::connected || previous == TunnelStatus::reconnecting)
        return QStringLiteral("VPN desconectada. Tu tr\u00e1fico ya no est\u00e1 protegido.");
      return std::nullopt;
    case TunnelStatus::failed:
      return QStringLiteral("Se perdi\u00f3 la conexi\u00f3n con el servidor VPN.");
    default:
      return std::nullopt;
  }
}

QString escapeNotificationMarkup(const QString& body) {
  QString out;
  out.reserve(body.size());
  for (const QChar c : body) {
    // Each source character is looked at once, so the & of an inserted entity is not escaped
    // again: "a&b" becomes "a&amp;b".
    if (c == u'&') out += QStringLiteral("&amp;");
    else if (c == u'<') out += QStringLiteral("&lt;");
    else if (c == u'>') out += QStringLiteral("&gt;");
    else out += c;
  }
  return out;
}

bool readsBodyAsMarkup(const QStringList& capabilities) {
  return capabilities.contains(QStringLiteral("body-markup")) || capabilities.contains(QStringLiteral("body-hyperlinks"));
}

QString trayIconPathFor(const QString& executableFolder) {
  // Trailing separators go first so that join does not double them: "C:\app\" gives
  // "C:\app\data\...". One character is kept, so a lone "/" does not become empty.
  QString folder = executableFolder;
  while (folder.size() > 1 && (folder.endsWith(u'\\') || folder.endsWith(u'/'))) folder.chop(1);
  return QStringList{folder, QStringLiteral("data"), QStringLiteral("app_assets"), QStringLiteral("assets"),
                     QStringLiteral("images"), QStringLiteral("tray_icon.ico")}
      .join(u'\\');
}

}  // namespace tarnek::desktop
