#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "core/platform/desktop/desktop_connection.h"
#include "core/platform/desktop/notification_service.h"
#include "core/platform/desktop/startup_service.h"
#include "core/platform/desktop/tray_service.h"
#include "core/platform/desktop/window_service.h"

namespace tarnek::desktop {

struct DesktopIntegrationDeps {
  // What the tray's connect/disconnect entry runs.
  std::function<QCoro::Task<void>()> toggle;
  // The connection's current state, its states and disconnect. Required.
  DesktopConnection* connection = nullptr;
  // Read when the window is closed: true exactly while the session is authenticated.
  std::function<bool()> isSignedIn;
  // The desktop shell services. Required.
  WindowService* window = nullptr;
  TrayService* tray = nullptr;
  NotificationService* notifications = nullptr;
  StartupService* startup = nullptr;
  // Time for the quit's disconnect limit. Empty: Scheduler::system().
  Scheduler* scheduler = nullptr;
  // The running application's package name. Empty: the application name.
  std::function<QString()> packageName;
  // The running executable's resolved full path. Empty: QCoreApplication's.
  std::function<QString()> executablePath;
  // The executable's folder in native form, for the icon path. Empty: QCoreApplication's.
  std::function<QString()> executableFolder;
  // Ends the process. Empty: QCoreApplication::exit.
  std::function<void(int code)> exitProcess;
  // Where a state handling's error goes. Empty: the "ZONE uncaught" diagnostic line.
  std::function<void(std::exception_ptr)> onUncaughtError;
  // A fresh notification identifier. Empty: a random (version 4) UUID.
  std::function<QString()> newNotificationId;
};

// Ties the client to the desktop: the window's close and minimise buttons, the tray icon with
// its tool tip and menu, notifications when the connection changes while the window is not in
// front, start with the user session, and quitting. Tray texts and notifications are Spanish.
class DesktopIntegration final : public WindowListener, public TrayListener {
 public:
  // How long quitting waits for the disconnect.
  static constexpr Millis kQuitDisconnectLimit{5000};

  explicit DesktopIntegration(DesktopIntegrationDeps deps);
  ~DesktopIntegration() override;
  DesktopIntegration(const DesktopIntegration&) = delete;
  DesktopIntegration& operator=(const DesktopIntegration&) = delete;

  // Starts everything, each step finishing before the next; a failing step ends it there.
  QCoro::Task<void> init();

  void onWindowClose() override;
  void onWindowMinimize() override;
  void onTrayIconLeftPress() override;
  void onTrayIconRightPress() override;
  void onTrayMenuItemClick(const TrayMenuEntry& entry) override;

  // The menu click's work, for callers that wait for it.
  QCoro::Task<void> handleMenuItem(TrayMenuEntry entry);

  // Orderly exit: disconnect (at most 5 s), remove the tray icon, allow closing, destroy the
  // window, exit with code 0. A second call while the first runs does nothing.
  QCoro::Task<void> quit();

  bool autostart() const { return autostart_; }
  bool quitting() const { return quitting_; }
  TunnelStatus lastStatus() const { return lastStatus_; }
  const std::optional<QString>& lastTraySignature() const { return lastTraySignature_; }
  bool draining() const { return draining_; }

  // The tray icon's file beside the executable (see trayIconPathFor).
  QString resolveTrayIconPath() const;

 private:
  QCoro::Task<void> refresh(DesktopConnectionState state);
  QCoro::Task<void> onState(DesktopConnectionState state);
  QCoro::Task<void> notifyTransition(DesktopConnectionState state);
  QCoro::Task<void> showWindow();
  bool trayHostRunning() const;

  // The fields, in the order the behaviour reads them.
  std::function<QCoro::Task<void>()> toggle_;
  DesktopConnection& connection_;
  std::function<bool()> isSignedIn_;
  bool autostart_ = false;
  bool quitting_ = false;
  TunnelStatus lastStatus_ = TunnelStatus::disconnected;
  std::optional<QString> lastTraySignature_;
  std::optional<DesktopConnectionState> pendingState_;
  bool draining_ = false;

  DesktopIntegrationDeps deps_;
  Subscription states_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::desktop
