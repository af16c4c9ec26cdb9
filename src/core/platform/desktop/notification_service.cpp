#include "core/platform/desktop/notification_service.h"

#include "core/platform/desktop/tray_service.h"

#ifndef Q_OS_WIN
#include "core/platform/desktop/dbus_notification_service.h"
#include "core/platform/desktop/dbus_session_bus.h"
#endif

namespace tarnek::desktop {

void TrayBalloonNotificationService::show(const QString&, const QString& title, const QString& body) {
  tray_.showMessage(title, body);
}

std::unique_ptr<NotificationService> NotificationService::forPlatform(TrayService& tray) {
#ifdef Q_OS_WIN
  return std::make_unique<TrayBalloonNotificationService>(tray);
#else
  // Without a bus there is no server to tell; the tray is a NoTrayService then, so this shows nothing.
  if (!sessionBusReachable()) return std::make_unique<TrayBalloonNotificationService>(tray);
  return std::make_unique<DbusNotificationService>();
#endif
}

}  // namespace tarnek::desktop
