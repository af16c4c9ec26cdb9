#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

#include "core/platform/desktop/desktop_connection.h"

namespace tarnek::desktop {

// The name shown as the notifications' title and given to start with the user session.
inline QString applicationName() { return QStringLiteral("TarnekVPN"); }

// The tray's status line and whether the client is busy (connecting, reconnecting,
// disconnecting): the toggle entry is disabled while busy.
struct TrayStatus {
  QString label;
  bool busy = false;
};

TrayStatus trayStatusFor(const DesktopConnectionState& state);

// Changes exactly when the label, the connected flag, the busy flag or `autostart` changes.
QString traySignature(const TrayStatus& status, bool connected, bool autostart);

// "TarnekVPN — " and the status label.
QString trayToolTip(const TrayStatus& status);

enum class TrayMenuKind { normal, separator, checkbox };

struct TrayMenuEntry {
  QString key;  // empty for separators
  TrayMenuKind kind = TrayMenuKind::normal;
  QString label;
  bool enabled = true;
  bool checked = false;  // checkbox entries only
  bool operator==(const TrayMenuEntry&) const = default;
};

// status, separator, toggle, show, separator, autostart, separator, quit.
QVector<TrayMenuEntry> trayMenuFor(const TrayStatus& status, bool connected, bool autostart);

// The notification body for a change from `previous` to the state's status; absent when none is
// due. Same status → none; disconnected only after connected or reconnecting; failed always.
std::optional<QString> notificationTextFor(TunnelStatus previous, const DesktopConnectionState& state);

// Server name, else country, else "VPN"; a present but empty name stays empty. Control
// characters and line separators become blanks.
QString serverLabelFor(const DesktopConnectionState& state);

// Text from the service as one plain line: control characters and line separators → blanks.
QString plainLine(const QString& text);

// Escapes &, < and > for a notification server that reads the body as markup.
QString escapeNotificationMarkup(const QString& body);
// True when the server's capabilities make it read bodies as markup.
bool readsBodyAsMarkup(const QStringList& capabilities);

// The folder of the running executable, then data, app_assets, assets, images and
// tray_icon.ico, joined by backslashes.
QString trayIconPathFor(const QString& executableFolder);

}  // namespace tarnek::desktop
