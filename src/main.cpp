#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>
#include <optional>

#include "app/di/app_container.h"
#include "app/session_bridge.h"
#include "app/startup_sequence.h"
#include "app/tarnek_application.h"
#include "app/tarnek_vpn_app.h"
#include "app/window_lifecycle.h"
#include "core/app_environment/app_environment.h"
#include "core/async/event_loop.h"
#include "core/async/tasks.h"
#include "core/config/app_config.h"
#include "core/platform/desktop/single_instance.h"
#include "core/storage/kv_store.h"
#include "core/platform/desktop/window_service.h"
#include "core/platform/desktop/window_setup.h"
#include "core/utils/logger.h"
#include "features/auth/presentation/sign_in_services.h"
#include "features/connection/presentation/protocol_sheet_view_model.h"
#include "features/connection/presentation/providers/connection_ui.h"
#include "features/connection/presentation/transport_indicators_view_model.h"
#include "features/servers/presentation/server_list_view_model.h"
#include "shared/widgets/app_fonts.h"

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

using tarnek::app::StartupSequence;
using tarnek::desktop::SingleInstanceGuard;

// Development builds may move the guard to other loopback ports (TARNEK_INSTANCE_PORTS="p1,p2,p3"),
// so tests and benchmarks never meet a client the developer is running.
SingleInstanceGuard::Options instanceGuardOptions() {
  SingleInstanceGuard::Options options;
  if (tarnek::AppEnvironment::esProduccion()) return options;
  const QStringList parts = qEnvironmentVariable("TARNEK_INSTANCE_PORTS").split(u',', Qt::SkipEmptyParts);
  if (parts.isEmpty() || parts.size() > 3) return options;
  std::vector<int> ports;
  for (const QString& part : parts) {
    bool ok = false;
    const int port = part.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return options;
    ports.push_back(port);
  }
  options.port = ports.front();
  options.fallbackPorts.assign(ports.begin() + 1, ports.end());
  return options;
}

QCoro::Task<void> bringToFront(tarnek::desktop::WindowService* window) {
  tarnek::desktop::bringToFront(*window);
  co_return;
}

QCoro::Task<void> startUp(StartupSequence* sequence) {
  const tarnek::app::StartupOutcome outcome = co_await sequence->run();
  if (const std::optional<int> code = StartupSequence::exitCodeFor(outcome)) QCoreApplication::exit(*code);
}

}  // namespace

int main(int argc, char* argv[]) {
  tarnek::app::TarnekApplication app(argc, argv);
  QApplication::setApplicationName(tarnek::config::applicationTitle());
  QApplication::setApplicationVersion(tarnek::config::appVersion());
  QQuickStyle::setStyle(QStringLiteral("Material"));
  tarnek::loadAppFonts();

  tarnek::Scheduler& scheduler = tarnek::Scheduler::system();
  tarnek::desktop::QtWindowService window;
  // Held for the life of the process: its listening socket is the guard.
  SingleInstanceGuard guard(scheduler, [&window] { return bringToFront(&window); }, instanceGuardOptions());

  std::unique_ptr<tarnek::AppContainer> container;
  std::unique_ptr<tarnek::app::SessionBridge> session;
  std::unique_ptr<tarnek::ConnectionUiRuntime> connectionUi;
  tarnek::Subscription lockSubscription;

  // The container is read when an action runs: it exists from its start-up step on.
  tarnek::app::TarnekVpnAppActions actions;
  actions.resendFunnelSteps = [&container]() -> QCoro::Task<void> {
    if (container) co_await container->embudo().vaciaPendientes();
  };
  actions.recordAppInstalled = [&container]() -> QCoro::Task<void> {
    if (container) co_await container->embudo().apunta(tarnek::PasoDelEmbudo::appInstalada);
  };
  actions.refreshConnectionStatus = [&container]() -> QCoro::Task<void> {
    if (container) co_await container->connectionManager().refreshStatus();
  };
  actions.lockIfEnabled = [&container]() -> QCoro::Task<void> {
    if (container) co_await container->authNotifier().lockIfEnabled();
  };
  tarnek::app::TarnekVpnApp rootApp(scheduler, std::move(actions));
  std::unique_ptr<QQmlApplicationEngine> engine;
  std::unique_ptr<tarnek::app::WindowLifecycleWatcher> lifecycle;

  tarnek::app::StartupSteps steps;
  steps.acquireSingleInstance = [&guard] { return guard.tryAcquire(); };
  steps.initStore = [] {
    tarnek::initStore(tarnek::KeyValueStore::shared(), tarnek::PlatformPaths::system(),
                      tarnek::AppEnvironment::dataSubdirectory());
  };
  steps.initializeDependencies = []() -> QCoro::Task<void> {
    const auto opened = tarnek::initializeDependencies(tarnek::KeyValueStore::shared());
    if (opened.isFailure()) {
      tarnek::Logger::error(QStringLiteral("initializeDependencies FAILED: ") + opened.error().toString());
    }
    co_return;
  };
  steps.createContainer = [&] {
    container = std::make_unique<tarnek::AppContainer>();
    auto& notifier = container->authNotifier();  // starts the session restore
    session = std::make_unique<tarnek::app::SessionBridge>(notifier, container->authRepository(),
                                                           container->box(tarnek::boxes::kSettings));
    tarnek::SignInServices services;
    services.notifier = &notifier;
    services.markOnboarded = [&session] { session->markOnboarded(); };
    services.recordRegistrationStarted = [&container] {
      tarnek::fireAndForget(container->embudo().apunta(tarnek::PasoDelEmbudo::registroIniciado));
    };
    tarnek::SignInServices::install(std::move(services));

    // What the connection screens read: providers, server list, data usage, region selection.
    auto& manager = container->connectionManager();
    connectionUi = std::make_unique<tarnek::ConnectionUiRuntime>(scheduler, container->apiClient(), manager,
                                                                 container->deviceIdentityManager(),
                                                                 container->selectedRegion());
    tarnek::ConnectionUi::install(&connectionUi->ui());
    tarnek::ServerListViewModel::setDependencies([&] {
      tarnek::ServerListDeps deps;
      deps.servers = &connectionUi->serverList();
      deps.region = &container->selectedRegion();
      deps.setSelection = [&](const QString& serverId, const QString& country) {
        connectionUi->providers().selectedServerId.set(serverId);
        connectionUi->providers().selectedCountry.set(country);
      };
      deps.isConnected = [&] {
        return container->connectionManager().currentState().status == tarnek::TunnelStatus::connected;
      };
      deps.switchServer = [&](QString country, QString serverId) {
        return container->connectionManager().switchServer(country, serverId);
      };
      return deps;
    });
    tarnek::ProtocolSheetViewModel::setDependencies(
        [&] { return tarnek::ProtocolSwitching::of(container->connectionManager()); });
    tarnek::TransportIndicatorsViewModel::setDependencies([&] {
      tarnek::TransportIndicatorSources sources;
      auto& monitor = container->transportHealthMonitor();
      sources.health = &monitor.healthStream();
      sources.isMonitoring = [&monitor] { return monitor.isMonitoring(); };
      return sources;
    });
    rootApp.setBiometricLocked(notifier.state().biometricLocked);
    lockSubscription = notifier.states.subscribe(
        [&rootApp](const tarnek::AuthStatePtr& state) { rootApp.setBiometricLocked(state->biometricLocked); });
  };
  steps.showRootScreen = [&] {
    engine = std::make_unique<QQmlApplicationEngine>();
    engine->addImportPath(QStringLiteral("qrc:/"));
    // QML errors: a diagnostic line, then Qt's own console output as usual.
    QObject::connect(engine.get(), &QQmlEngine::warnings, engine.get(), [](const QList<QQmlError>& errors) {
      for (const QQmlError& e : errors) tarnek::Logger::error(QStringLiteral("QML error: ") + e.toString());
    });
    engine->rootContext()->setContextProperty(QStringLiteral("tarnekApp"), &rootApp);
    engine->rootContext()->setContextProperty(QStringLiteral("session"), session.get());
    engine->load(QUrl(QStringLiteral("qrc:/TarnekVpn/Main.qml")));
    if (engine->rootObjects().isEmpty()) return false;
    auto* root = qobject_cast<QQuickWindow*>(engine->rootObjects().constFirst());
    if (!root) return false;
    window.attach(root);
    QObject::connect(root, &QQuickWindow::frameSwapped, &rootApp, [&rootApp] { rootApp.onFirstFrame(); },
                     Qt::SingleShotConnection);
    lifecycle = std::make_unique<tarnek::app::WindowLifecycleWatcher>(
        root, [&rootApp](tarnek::app::AppLifecycleState state) { rootApp.onLifecycleChanged(state); });
    return true;
  };
  steps.setUpWindow = [&window] { tarnek::desktop::setUpWindow(window, tarnek::config::applicationTitle(), {}); };

  StartupSequence sequence(scheduler, std::move(steps));
  tarnek::postToLoop([&sequence] { tarnek::fireAndForget(startUp(&sequence)); });
  return QApplication::exec();
}
