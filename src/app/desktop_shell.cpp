/*
 * Joins the tray, the notifications and start with the system to the window and the connection
 * manager through one desktop integration. The constructor only builds and wires the parts;
 * start() then routes the container's exit through the integration and launches its asynchronous
 * init. Connection state reaches the integration reduced to status, server name and country, by
 * query or by subscription. The container and the window are held by reference, so both must
 * outlive the shell.
 */
#include "app/desktop_shell.h"

#include <QGuiApplication>

#include "app/di/app_container.h"
#include "app/startup_sequence.h"
#include "core/async/tasks.h"
#include "core/utils/logger.h"
#include "features/connection/domain/connection_manager.h"

namespace tarnek::app {

desktop::DesktopConnectionState desktopViewOf(const ConnectionState& state) {
  return {state.status, state.serverName, state.serverCountry};
}

desktop::DesktopConnectionState ManagerDesktopConnection::currentState() const {
  return desktopViewOf(manager_.currentState());
}

Subscription ManagerDesktopConnection::subscribe(std::function<void(const desktop::DesktopConnectionState&)> onState) {
  return manager_.stateStream().subscribe(
      [onState = std::move(onState)](const ConnectionState& state) { onState(desktopViewOf(state)); });
}

QCoro::Task<void> ManagerDesktopConnection::disconnect() { co_await manager_.disconnect(); }

DesktopShell::DesktopShell(AppContainer& container, desktop::WindowService& window)
    : container_(container),
      tray_(desktop::TrayService::forPlatform()),
      notifications_(desktop::NotificationService::forPlatform(*tray_)),
      startup_(desktop::StartupService::forPlatform()),
      connection_(std::make_unique<ManagerDesktopConnection>(container.connectionManager())) {
  desktop::DesktopIntegrationDeps deps;
  // The integration keeps raw pointers to the members below. It is declared last in the class, so
  // it is destroyed before they are.
  deps.toggle = [&container] { return container.quickConnectToggle(); };
  deps.connection = connection_.get();
  deps.isSignedIn = [&container] { return container.authNotifier().state().status == AuthStatus::authenticated; };
  deps.window = &window;
  deps.tray = tray_.get();
  deps.notifications = notifications_.get();
  deps.startup = startup_.get();
  deps.scheduler = &container.scheduler();
  deps.onUncaughtError = [](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (...) {
      Logger::error(QStringLiteral("ZONE uncaught: ") + describeCurrentException() + QStringLiteral("\n"));
    }
  };
  integration_ = std::make_unique<desktop::DesktopIntegration>(std::move(deps));
}

DesktopShell::~DesktopShell() {
  // The function set by start() holds a raw pointer to the integration, which dies right after
  // this body; a later quit would call into a destroyed object.
  container_.quitApplication = AppContainer::plainExit;
}

void DesktopShell::start() {
  desktop::DesktopIntegration* integration = integration_.get();
  container_.quitApplication = [integration] { return integration->quit(); };
  // The window's close button no longer ends the process: quitting is the integration's.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  // The pointer is a parameter and not a capture: a coroutine copies its parameters into its
  // frame, while captures would vanish with this temporary lambda at the end of the statement.
  fireAndForget([](desktop::DesktopIntegration* i) -> QCoro::Task<void> {
    try {
      co_await i->init();
    } catch (...) {
      Logger::error(QStringLiteral("desktop integration FAILED: ") + describeCurrentException() + QStringLiteral("\n"));
    }
  }(integration));
}

}  // namespace tarnek::app
