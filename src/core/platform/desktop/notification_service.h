#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace tarnek::desktop {

class TrayService;

// Desktop notifications. Showing is never waited for; a missing or failing notification server
// is ignored.
class NotificationService {
 public:
  virtual ~NotificationService() = default;
  virtual void setup(const QString& appName) = 0;
  // `id` is our own identifier of the notification (a random UUID).
  virtual void show(const QString& id, const QString& title, const QString& body) = 0;

  // The Linux desktop's D-Bus notification server (nothing when no session bus is reachable); on
  // Windows the tray icon's balloon.
  static std::unique_ptr<NotificationService> forPlatform(TrayService& tray);
};

// Windows: the tray icon's balloon, shown as a toast by Windows 10 and later without a
// Start-menu shortcut.
class TrayBalloonNotificationService final : public NotificationService {
 public:
  explicit TrayBalloonNotificationService(TrayService& tray) : tray_(tray) {}
  void setup(const QString&) override {}
  void show(const QString& id, const QString& title, const QString& body) override;

 private:
  TrayService& tray_;
};

}  // namespace tarnek::desktop
