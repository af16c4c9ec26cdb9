#include "app/client_app.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QTextStream>
#include <QTimer>
#include <QQuickWindow>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "app/desktop_shell.h"
#include "app/di/app_container.h"
#include "app/root_screen_loader.h"
#include "app/session_bridge.h"
#include "app/settings_wiring.h"
#include "app/startup_sequence.h"
#include "app/tarnek_vpn_app.h"
#include "app/window_lifecycle.h"
#include "core/app_environment/app_environment.h"
#include "core/async/event_loop.h"
#include "core/async/tasks.h"
#include "core/config/app_config.h"
#include "core/platform/clipboard.h"
#include "core/platform/desktop/single_instance.h"
#include "core/platform/desktop/window_service.h"
#include "core/platform/desktop/window_setup.h"
#include "core/storage/kv_store.h"
#include "core/theme/presentation/theme_controller.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/desktop/system_proxy.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/tunnel/tunnel_service_purge.h"
#include "core/utils/logger.h"
#include "features/auth/presentation/sign_in_services.h"
#include "shared/extensions/snack_bar_controller.h"
#include "features/connection/presentation/protocol_sheet_view_model.h"
#include "features/connection/presentation/providers/connection_ui.h"
#include "features/connection/presentation/transport_indicators_view_model.h"
#include "features/servers/presentation/server_list_view_model.h"
#include "features/management/presentation/management_deps.h"
#include "features/subscription/presentation/account_ui.h"
#include "features/reportes/presentation/reportar_problema_view_model.h"
#include "features/update/presentation/update_ui.h"
#include "shared/widgets/app_fonts.h"
#include "shared/widgets/item_accessible.h"

namespace tarnek::app {
namespace {

using desktop::SingleInstanceGuard;

// How long work that waits for the first frame waits at most.
constexpr std::chrono::milliseconds kFirstFrameLatest{2000};

// Development builds may move the guard to other loopback ports (TARNEK_INSTANCE_PORTS="p1,p2,p3"),
// so tests and benchmarks never meet a client the developer is running.
SingleInstanceGuard::Options instanceGuardOptions() {
  SingleInstanceGuard::Options options;
  if (AppEnvironment::esProduccion()) return options;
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

// The bundled faces register on a thread of their own while start-up goes on; the root screen
// waits for them before it loads.
std::unique_ptr<AppFontLoading>& appFontLoading() {
  static std::unique_ptr<AppFontLoading> loading;
  return loading;
}

void startAppFonts() {
  if (!appFontLoading()) appFontLoading() = std::make_unique<AppFontLoading>();
}

void finishAppFonts() {
  if (appFontLoading()) appFontLoading()->finish();
}

// Waits for the loading thread's last work too: nothing of it outlives the client.
void endAppFonts() {
  finishAppFonts();
  appFontLoading().reset();
}

QCoro::Task<void> bringToFront(desktop::WindowService* window) {
  desktop::bringToFront(*window);
  co_return;
}

QCoro::Task<void> startUp(StartupSequence* sequence) {
  const StartupOutcome outcome = co_await sequence->run();
  if (outcome == StartupOutcome::OtherInstance) {
    // Said where the person who started this copy looks: its window never appears.
    QTextStream(stdout) << "TarnekVPN is already running: its window was brought to the front. This copy exits."
                        << Qt::endl;
  }
  if (const std::optional<int> code = StartupSequence::exitCodeFor(outcome)) QCoreApplication::exit(*code);
}

}  // namespace

struct ClientApp::State {
  explicit State(Hooks h)
      : hooks(std::move(h)),
        scheduler(Scheduler::system()),
        // Held for the life of the process: its listening socket is the guard.
        guard(scheduler, [this] { return bringToFront(&window); }, instanceGuardOptions()),
        rootApp(scheduler, actions()) {}

  // The container is read when an action runs: it exists from its start-up step on.
  TarnekVpnAppActions actions() {
    TarnekVpnAppActions a;
    a.resendFunnelSteps = [this]() -> QCoro::Task<void> {
      if (container) co_await container->embudo().vaciaPendientes();
    };
    a.recordAppInstalled = [this]() -> QCoro::Task<void> {
      if (container) co_await container->embudo().apunta(PasoDelEmbudo::appInstalada);
    };
    a.refreshConnectionStatus = [this]() -> QCoro::Task<void> {
      if (container) co_await container->connectionManager().refreshStatus();
    };
    a.lockIfEnabled = [this]() -> QCoro::Task<void> {
      if (container) co_await container->authNotifier().lockIfEnabled();
    };
    return a;
  }

  void createContainer() {
    AppContainer::Options options;
    options.systemProxy = systemProxy;
    options.processReaper = processReaper;
    if (hooks.containerOptions) hooks.containerOptions(options);
    container = std::make_unique<AppContainer>(std::move(options));
    auto& notifier = container->authNotifier();  // starts the session restore
    session = std::make_unique<SessionBridge>(notifier, container->authRepository(), container->box(boxes::kSettings));
    SignInServices services;
    services.notifier = &notifier;
    services.markOnboarded = [this] { session->markOnboarded(); };
    services.recordRegistrationStarted = [this] {
      fireAndForget(container->embudo().apunta(PasoDelEmbudo::registroIniciado));
    };
    services.takeSessionExpiredNotice = [this] { return std::exchange(sessionExpiredNotice, false); };
    SignInServices::install(std::move(services));
    // The refresh refused while signed in: the sign-in page the user lands on says so.
    expirySubscription = container->sessionExpiry().addListener([this] {
      if (container->authNotifier().state().status != AuthStatus::unauthenticated) sessionExpiredNotice = true;
    });

    // What the connection screens read: providers, server list, data usage, region selection.
    auto& manager = container->connectionManager();
    connectionUi = std::make_unique<ConnectionUiRuntime>(scheduler, container->apiClient(), manager,
                                                         container->deviceIdentityManager(), container->selectedRegion());
    ConnectionUi::install(&connectionUi->ui());
    ServerListViewModel::setDependencies([this] {
      ServerListDeps deps;
      deps.servers = &connectionUi->serverList();
      deps.region = &container->selectedRegion();
      deps.setSelection = [this](const QString& serverId, const QString& country) {
        connectionUi->providers().selectedServerId.set(serverId);
        connectionUi->providers().selectedCountry.set(country);
      };
      deps.isConnected = [this] { return container->connectionManager().currentState().status == TunnelStatus::connected; };
      deps.switchServer = [this](QString country, QString serverId) {
        return container->connectionManager().switchServer(country, serverId);
      };
      return deps;
    });
    // What the account pages read: subscription, plans, wallet, vouchers.
    AccountUiSources account;
    account.scheduler = &scheduler;
    account.api = &container->apiClient();
    account.settled = &connectionUi->providers().settled;
    account.lifecycle = &appLifecycle;
    account.urls = &container->urlLauncher();
    account.bandwidthUsage = connectionUi->ui().bandwidthUsage;
    account.email = [this] {
      const auto& user = container->authNotifier().state().user;
      return user ? user->email : QString();
    };
    account.role = [this] {
      const auto& user = container->authNotifier().state().user;
      return user ? user->role : QString();
    };
    account.logout = [this]() -> QCoro::Task<void> { co_await container->authNotifier().logout(); };
    account.devices = &container->deviceRepository();
    account.lastSettled = [this] { return connectionUi->providers().lastSettled(); };
    account.picker = &container->filePicker();
    account.clipboard = &Clipboard::system();
    accountUi = std::make_unique<AccountUiRuntime>(std::move(account));
    accountUi->install();
    ProtocolSheetViewModel::setDependencies([this] { return ProtocolSwitching::of(container->connectionManager()); });
    TransportIndicatorsViewModel::setDependencies([this] {
      TransportIndicatorSources sources;
      auto& monitor = container->transportHealthMonitor();
      sources.health = &monitor.healthStream();
      sources.isMonitoring = [&monitor] { return monitor.isMonitoring(); };
      return sources;
    });
    ManagementDeps::install([this] {
      ManagementDeps deps;
      deps.providers = &container->managementProviders();
      deps.role = [this] { return container->userRole(); };
      deps.share = &container->shareService();
      return deps;
    });
    installUpdateUi();
    settingsSubscriptions = installSettingsUi(*container, connectionUi->providers());
    rootApp.setBiometricLocked(notifier.state().biometricLocked);
    // A message shown to one user never carries over to the next one signing in.
    SnackBarController::shared().setSessionUser(notifier.state().sessionUserId());
    lockSubscription = notifier.states.subscribe(
        [this](const AuthStatePtr& state) {
          rootApp.setBiometricLocked(state->biometricLocked);
          if (state->status == AuthStatus::authenticated) sessionExpiredNotice = false;
          SnackBarController::shared().setSessionUser(state->sessionUserId());
        });
  }

  // The update gates follow the latest check and the bypass; the update screens and the report
  // sheet reach the container through their dependencies. The checks start with the first frame
  // (startUpdateChecks): the first request loads the TLS stack, which the first page never needs.
  void installUpdateUi() {
    auto& updates = container->appUpdate();
    rootApp.setPendingUpdate(updates.current());
    updateSubscription = updates.changes.subscribe(
        [this](const std::optional<UpdateInfo>& info) { rootApp.setPendingUpdate(info); });
    rootApp.setForcedUpdateBypassed(container->forcedUpdateBypass().value());
    bypassSubscription =
        container->forcedUpdateBypass().changes.subscribe([this](bool on) { rootApp.setForcedUpdateBypassed(on); });
    UpdateUi::install([this] {
      UpdateUiDeps deps;
      deps.apply = [this](QString current, AppVersionDto manifest, DesktopUpdater::Progress progress) {
        // Both update paths close the tunnel before the installer starts.
        DesktopUpdater::BeforeStart disconnect = [this]() -> QCoro::Task<void> {
          co_await container->connectionManager().disconnect();
        };
        return container->desktopUpdater().downloadVerifyApply(std::move(current), std::move(disconnect),
                                                               std::move(manifest), std::move(progress));
      };
      deps.latest = [this] { return container->appUpdate().current(); };
      deps.changes = &container->appUpdate().changes;
      deps.openUrl = [this](const QString& url) { return container->urlLauncher().openExternalUrlIfSafe(url); };
      deps.bypassForcedUpdate = [this] { container->forcedUpdateBypass().set(); };
      deps.quit = [this]() -> QCoro::Task<void> {
        if (container->quitApplication) co_await container->quitApplication();
      };
      deps.storeUpdateAvailable = [this] { return container->androidUpdater().isUpdateAvailable(); };
      return deps;
    });
    ReportarProblemaViewModel::setDependencies([this] {
      ReportarProblemaDeps deps;
      deps.enviar = [this](QString mensaje, QString tipo) {
        return container->reporteRepository().enviar(std::move(mensaje), std::move(tipo));
      };
      return deps;
    });
  }

  // The text styles of the pages a start shows first (restoring, welcome), prepared while the
  // root screen loads instead of while it is made: engines and shaper tables are what their
  // first layout spends most on. Other styles are left to first use, so they cost no memory
  // until a page draws them.
  static std::vector<std::function<void()>> textStyleWarmUp() {
    std::vector<std::function<void()>> work;
    for (const QFont& font : {ThemeSingleton::headlineMedium(), ThemeSingleton::bodyMedium(),
                              ThemeSingleton::bodySmall(), ThemeSingleton::labelLarge(),
                              ThemeSingleton::buttonLabel()}) {
      work.emplace_back([font] { prepareTextStyle(font); });
    }
    return work;
  }

  bool showRootScreen() {
    QQmlContext* context = rootScreen.engine().rootContext();
    context->setContextProperty(QStringLiteral("tarnekApp"), &rootApp);
    context->setContextProperty(QStringLiteral("session"), session.get());
    finishAppFonts();
    std::unique_ptr<QObject> object = rootScreen.create(textStyleWarmUp());
    root = qobject_cast<QQuickWindow*>(object.get());
    if (!root) return false;
    rootObject = std::move(object);
    window.attach(root);
    QObject::connect(root, &QQuickWindow::frameSwapped, &rootApp, [this] { rootApp.onFirstFrame(); },
                     Qt::SingleShotConnection);
    afterFirstFrame([this] { startUpdateChecks(); });
    // The network-information backend, which the first page never reads, waits as well.
    afterFirstFrame([this] {
      if (container) container->startConnectivity();
    });
    lifecycle = std::make_unique<WindowLifecycleWatcher>(
        root, [this](AppLifecycleState s) { rootApp.onLifecycleChanged(s); }, nullptr, &appLifecycle);
    if (hooks.windowShown) hooks.windowShown(root);
    return true;
  }

  // The first read starts the update checks, once per process.
  void startUpdateChecks() {
    if (!container || updateChecksStarted) return;
    updateChecksStarted = true;
    rootApp.setPendingUpdate(container->appUpdate().value());
  }

  // The tray, notifications and start with the system, once per process.
  void startDesktopShell() {
    if (!container || desktopShell) return;
    desktopShell = std::make_unique<DesktopShell>(*container, window);
    desktopShell->start();
  }

  // The tray and the notification service (and, on Linux, the D-Bus connection they bring) wait
  // for the window's first frame, from a later loop turn; a window that draws nothing for a while
  // gets them anyway.
  void startDesktopShellAfterFirstFrame() {
    if (!root) return startDesktopShell();
    afterFirstFrame([this] { startDesktopShell(); });
  }

  // Runs `work` from the loop turn after the window's first frame, or after kFirstFrameLatest
  // without one; `work` must bear being called twice.
  void afterFirstFrame(const std::function<void()>& work) {
    const auto later = [this, work] { QTimer::singleShot(0, &rootApp, work); };
    QObject::connect(root, &QQuickWindow::frameSwapped, &rootApp, later, Qt::SingleShotConnection);
    QTimer::singleShot(kFirstFrameLatest, &rootApp, work);
  }

  TunnelServicePurgeOptions purgeOptions() {
    TunnelServicePurgeOptions o;
    o.isWindows = TunnelEngineFactory::ask(TunnelPlatform::system().isWindows);
    o.runProcess = toolRunner;
    return o;
  }

  StartupSteps steps() {
    StartupSteps s;
    s.acquireSingleInstance = [this] { return guard.tryAcquire(); };
    s.prepareRootScreen = [this] { rootScreen.start(); };
    s.clearStaleProxy = [this] { return systemProxy->clearStaleProxy(); };
    s.killOrphanedSidecar = [this] { return processReaper->matarSidecarHuerfano(); };
    // The real platform answer: nothing runs off Windows.
    s.purgeWireGuardService = [this] { return purgeStaleWireGuardService(purgeOptions()); };
    s.purgeAmneziaWgService = [this] { return purgeStaleAmneziaWgService(purgeOptions()); };
    s.initStore = [] { initStore(KeyValueStore::shared(), PlatformPaths::system(), AppEnvironment::dataSubdirectory()); };
    s.initializeDependencies = []() -> QCoro::Task<void> {
      const auto opened = initializeDependencies(KeyValueStore::shared());
      if (opened.isFailure()) Logger::error(QStringLiteral("initializeDependencies FAILED: ") + opened.error().toString());
      co_return;
    };
    s.createContainer = [this] { createContainer(); };
    s.showRootScreen = [this] { return showRootScreen(); };
    s.setUpWindow = [this] {
      desktop::setUpWindow(window, config::applicationTitle(), [this] { startDesktopShellAfterFirstFrame(); });
    };
    return s;
  }

  Hooks hooks;
  Scheduler& scheduler;
  desktop::QtWindowService window;
  SingleInstanceGuard guard;
  TarnekVpnApp rootApp;
  // One instance each for the process, made before start-up's clean-up and handed to the container.
  std::shared_ptr<ProcessRunner> toolRunner = std::make_shared<QtProcessRunner>(scheduler);
  std::shared_ptr<SystemProxy> systemProxy = std::make_shared<SystemProxy>(SystemProxy::Options{.runner = toolRunner});
  std::shared_ptr<ProcessReaper> processReaper =
      std::make_shared<ProcessReaper>(ProcessReaper::Options{.runner = toolRunner});
  // Declared after what they read, so they go first.
  std::unique_ptr<AppContainer> container;
  std::unique_ptr<SessionBridge> session;
  std::unique_ptr<ConnectionUiRuntime> connectionUi;
  AppLifecycle appLifecycle;
  std::unique_ptr<AccountUiRuntime> accountUi;
  Subscription lockSubscription;
  Subscription updateSubscription;
  Subscription bypassSubscription;
  Subscription expirySubscription;
  std::vector<Subscription> settingsSubscriptions;
  bool sessionExpiredNotice = false;
  bool updateChecksStarted = false;
  RootScreenLoader rootScreen{QUrl(QStringLiteral("qrc:/TarnekVpn/Main.qml"))};
  std::unique_ptr<QObject> rootObject;
  QQuickWindow* root = nullptr;
  std::unique_ptr<WindowLifecycleWatcher> lifecycle;
  std::unique_ptr<StartupSequence> sequence;
  // Goes before the container and the window it reads.
  std::unique_ptr<DesktopShell> desktopShell;
};

ClientApp::ClientApp(Hooks hooks) : state_(std::make_unique<State>(std::move(hooks))) {}

ClientApp::~ClientApp() { endAppFonts(); }

void ClientApp::prepareApplication() {
  QGuiApplication::setApplicationName(config::applicationTitle());
  QGuiApplication::setApplicationVersion(config::appVersion());
  QQuickStyle::setStyle(QStringLiteral("Material"));
  startAppFonts();
  ItemAccessible::install();
}

void ClientApp::start() {
  if (state_->sequence) return;
  state_->sequence = std::make_unique<StartupSequence>(state_->scheduler, state_->steps());
  StartupSequence* sequence = state_->sequence.get();
  postToLoop([sequence] { fireAndForget(startUp(sequence)); });
}

AppContainer* ClientApp::container() { return state_->container.get(); }

QQuickWindow* ClientApp::rootWindow() { return state_->root; }

DesktopShell* ClientApp::desktopShell() { return state_->desktopShell.get(); }

}  // namespace tarnek::app
