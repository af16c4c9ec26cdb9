#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "core/platform/desktop/desktop_connection.h"
#include "core/platform/desktop/desktop_integration.h"
#include "core/platform/desktop/tray_service.h"

namespace tarnek {

class AppContainer;
class ConnectionManager;
struct ConnectionState;

namespace desktop {
class WindowService;
}

namespace app {

desktop::DesktopConnectionState desktopViewOf(const ConnectionState& state);

// The connection manager as the desktop integration sees it.
class ManagerDesktopConnection final : public desktop::DesktopConnection {
 public:
  explicit ManagerDesktopConnection(ConnectionManager& manager) : manager_(manager) {}
  desktop::DesktopConnectionState currentState() const override;
  Subscription subscribe(std::function<void(const desktop::DesktopConnectionState&)> onState) override;
  QCoro::Task<void> disconnect() override;

 private:
  ConnectionManager& manager_;
};

// The tray, notifications, start with the system and the integration over them, for one
// process. Made by the window set-up once the container and the window exist.
class DesktopShell {
 public:
  DesktopShell(AppContainer& container, desktop::WindowService& window);
  ~DesktopShell();
  DesktopShell(const DesktopShell&) = delete;
  DesktopShell& operator=(const DesktopShell&) = delete;

  // Makes every exit of the container go through the integration's quit, then starts it; a
  // failing step is logged as "desktop integration FAILED" and ignored.
  void start();

  desktop::DesktopIntegration& integration() { return *integration_; }
  desktop::TrayService& tray() { return *tray_; }

 private:
  AppContainer& container_;
  std::unique_ptr<desktop::TrayService> tray_;
  std::unique_ptr<desktop::NotificationService> notifications_;
  std::unique_ptr<desktop::StartupService> startup_;
  std::unique_ptr<ManagerDesktopConnection> connection_;
  std::unique_ptr<desktop::DesktopIntegration> integration_;
};

}  // namespace app
}  // namespace tarnek
