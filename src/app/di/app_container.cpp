/*
 * Builds the client's services on demand: the constructor mostly stores factories in Providers,
 * and a factory runs when its service is first asked for, creating what that service needs through
 * the other accessors. Options can replace some of the parts or supply their inputs. Services
 * share one scheduler, one settings store and one API client, and callbacks between them look
 * their target up when called, which lets services refer to each other without being built
 * together. Three subscriptions tie session and tunnel events to services, and the destructor
 * drops them before the members go.
 */
#include "app/di/app_container.h"

#include "app/di/quick_toggle.h"

#include <QCoreApplication>

#include "core/app_environment/app_environment.h"
#include "core/async/tasks.h"
#include "core/platform/secure_store_file.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/tunnel_engine_factory.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/desktop/system_proxy.h"
#include "features/reportes/data/reporte_repository_impl.h"

#include <QCoreApplication>
#include "shared/widgets/quick_file_picker.h"

namespace tarnek {

AppContainer::AppContainer() : AppContainer(Options{}) {}

// The scheduler and the store are read from options_, because the parameter has already been moved
// from; this needs options_ to be declared before them in the class. A null pointer in either
// option selects the process-wide instance.
AppContainer::AppContainer(Options options)
    : options_(std::move(options)),
      scheduler_(options_.scheduler ? options_.scheduler : &Scheduler::system()),
      store_(options_.store ? options_.store : &KeyValueStore::shared()) {
  secureStorage_ = Provider<SecureStore>([this]() -> std::unique_ptr<SecureStore> {
    if (options_.makeSecureStore) return options_.makeSecureStore();
    return SecureStoreFile::forPlatform(options_.paths);
  });
  secureKeyStorage_ = Provider<SecureKeyStorage>(
      [this] { return std::make_unique<PlatformSecureKeyStorage>(secureStorage()); });
  sessionExpiry_ = Provider<SessionExpiryNotifier>([] { return std::make_unique<SessionExpiryNotifier>(); });
  apiClient_ = Provider<ApiClient>([this] {
    ApiClientOptions api = options_.apiOptions ? options_.apiOptions() : ApiClientOptions{};
    // Only gaps are filled: a scheduler or settings box that apiOptions already chose is kept, so
    // a caller can replace one and still get the container's other.
    if (!api.scheduler) api.scheduler = scheduler_;
    if (!api.settings) api.settings = &box(boxes::kSettings);
    return std::make_unique<ApiClient>(secureStorage(), &sessionExpiry(), std::move(api));
  });
  apiPoster_ = Provider<ApiPoster>([this] { return std::make_unique<ApiClientPoster>(apiClient()); });
  installIdentity_ = Provider<InstallIdentity>([this] { return std::make_unique<InstallIdentity>(secureStorage()); });
  funnelSender_ = Provider<FunnelSender>([this] { return std::make_unique<FunnelSenderImpl>(apiPoster()); });
  embudo_ = Provider<Embudo>([this] {
    return std::make_unique<Embudo>(funnelSender_.get(), installIdentity(), box(boxes::kSettings),
                                    box(boxes::kSettingsFlags));
  });
  deviceRepository_ = Provider<DeviceRepository>([this] { return std::make_unique<DeviceRepositoryImpl>(apiClient()); });
  deviceRegistrar_ =
      Provider<DeviceRegistrar>([this] { return std::make_unique<RepositoryDeviceRegistrar>(deviceRepository()); });
  deviceIdentityManager_ = Provider<DeviceIdentityManager>(
      [this] { return std::make_unique<DeviceIdentityManager>(secureKeyStorage(), deviceRegistrar_.get()); });
  biometricService_ = Provider<BiometricService>([this] {
    std::shared_ptr<UserVerifier> verifier;
    // The verifier from the options is used only when esProduccion() is false. Otherwise the
    // pointer stays null, even with the option set.
    if (options_.makeUserVerifier && !AppEnvironment::esProduccion()) verifier = options_.makeUserVerifier();
    return std::make_unique<BiometricService>(std::move(verifier));
  });
  urlLauncher_ = Provider<UrlLauncher>([this] { return std::make_unique<UrlLauncher>(options_.openUrl); });
  authRepository_ = Provider<AuthRepositoryImpl>([this] {
    return std::make_unique<AuthRepositoryImpl>(apiClient(), secureStorage(), box(boxes::kSettingsFlags));
  });
  authNotifier_ = Provider<AuthNotifier>([this] {
    AuthNotifier::Collaborators c;
    // These callbacks reach their services through accessors when they run, so creating the
    // notifier does not create the biometric service, the device identity or the config cache.
    c.canUseBiometrics = [this] { return biometricService().canUseBiometrics(); };
    c.authenticateBiometrics = [this](QString reason) { return biometricService().authenticate(reason); };
    c.resetDeviceIdentity = [this]() -> QCoro::Task<void> { (void)co_await deviceIdentityManager().resetDeviceIdentity(); };
    c.clearConfigCache = [this]() -> QCoro::Task<void> { (void)co_await configCache().clearAll(); };
    // Read at call time: the manager is created on first use, after the notifier.
    c.cierreDeTunel = [this]() -> QCoro::Task<void> { co_await connectionManager().disconnect(); };
    auto notifier = std::make_unique<AuthNotifier>(authRepository(), std::move(c), *scheduler_);
    AuthNotifier* raw = notifier.get();
    // The listener is in place before start() begins the session restore, so an expiry reported
    // during the restore is not missed. It holds a raw pointer to the notifier, so the
    // subscription must be reset before the notifier is destroyed.
    expirySubscription_ = sessionExpiry().addListener([raw] { fireAndForgetQueued([raw] { return raw->handleSessionExpired(); }); });
    raw->start();
    return notifier;
  });
  tunnelEngine_ = Provider<std::shared_ptr<TunnelEngine>>([this] {
    auto engine = options_.makeBaseEngine ? options_.makeBaseEngine() : TunnelEngineFactory::baseEngine();
    // The Provider owns a shared_ptr and not the engine itself, so the resolver's factory below
    // can keep its own copy and share ownership of the same engine.
    return std::make_unique<std::shared_ptr<TunnelEngine>>(std::move(engine));
  });
  resolver_ = Provider<TunnelEngineResolver>([this] {
    auto base = tunnelEnginePtr();
    auto make = options_.makeEngine;
    // The Xray engine shares the process-wide system proxy and reaper.
    TunnelPlatform platform = TunnelPlatform::system();
    platform.makeXrayDesktopEngine = TunnelPlatform::xrayDesktopEngineMaker(systemProxy(), processReaper());
    // WireGuard is answered with the base engine, the same object the legacy negotiator is given.
    // For other protocols makeEngine, when set, replaces the standard factory entirely, and the
    // platform prepared above goes unused. The captures are copies, so this lambda does not read
    // the container.
    auto resolver = std::make_unique<DefaultTunnelEngineResolver>(
        [base, make, platform](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
          if (p == VpnProtocol::wireguard) return base;
          return make ? make(p) : TunnelEngineFactory::engineForProtocol(p, platform);
        });
    resolver->resolve(VpnProtocol::wireguard);
    // Connections the REST client keeps open were made on the routes before the tunnel moved.
    routeChanges_ = resolver->statusStream().subscribe([this](const TunnelStatus&) {
      // A tunnel status change must not create the API client just to close connections it never
      // opened.
      if (auto* api = apiClient_.getIfCreated()) api->closeIdleConnections();
    });
    return resolver;
  });
  configCache_ = Provider<ConfigCache>(
      [this] { return std::make_unique<ConfigCache>(box(boxes::kConfigCache), box(boxes::kConnectionProfileCache)); });
  connectionRepository_ = Provider<ConnectionRepository>(
      [this] { return std::make_unique<ConnectionRepositoryImpl>(apiClient(), secureKeyStorage()); });
  healthMonitor_ = Provider<TransportHealthMonitor>(
      [this] { return std::make_unique<TransportHealthMonitor>(*scheduler_, options_.healthProbe); });
  multiNegotiator_ = Provider<MultiTransportNegotiator>([this] {
    return std::make_unique<MultiTransportNegotiator>(tunnelEngineResolver(), secureKeyStorage(), *scheduler_);
  });
  legacyNegotiator_ = Provider<ConnectionNegotiator>(
      [this] { return std::make_unique<ConnectionNegotiator>(tunnelEnginePtr(), configCache(), *scheduler_); });
  connectivity_ = Provider<ConnectivitySource>([this]() -> std::unique_ptr<ConnectivitySource> {
    std::unique_ptr<ConnectivitySource> source =
        options_.makeConnectivity ? options_.makeConnectivity() : std::make_unique<NetworkConnectivitySource>();
    // The source may be created before or after startConnectivity(). Created after it, the source
    // is started here; created before it, startConnectivity() starts it. Either way it starts
    // once.
    if (source && connectivityStarted_) source->start();
    return source;
  });
  connectionManager_ = Provider<ConnectionManager>([this] {
    // The braces fill the struct by position, so this order must follow the fields of
    // ConnectionManagerDeps. Evaluating the list also creates each service named here that does
    // not exist yet, so the first use of the manager builds the whole connection stack.
    ConnectionManagerDeps deps{connectionRepository(), configCache(),      tunnelEngineResolver(),
                               transportHealthMonitor(), secureKeyStorage(), multiTransportNegotiator(),
                               connectionNegotiator(),   *scheduler_};
    // Asks the repository and not the notifier, so this question never creates the notifier and
    // starts a session restore.
    deps.isSignedIn = [this] { return authRepository().isAuthenticated(); };
    deps.reRegisterDevice = [this] { return reRegisterDevice(); };
    deps.recordFunnelStep = [this](PasoDelEmbudo paso) { return embudo().apunta(paso); };
    deps.connectivity = &connectivity_.get();
    deps.engineCoverage = XrayDesktopEngine::coverageOf;
    return std::make_unique<ConnectionManager>(std::move(deps));
  });
  themeMode_ = Provider<ThemeModeNotifier>([this] { return std::make_unique<ThemeModeNotifier>(box(boxes::kSettings)); });
  locale_ = Provider<LocaleNotifier>([this] { return std::make_unique<LocaleNotifier>(box(boxes::kSettings)); });
  selectedRegion_ =
      Provider<SelectedRegionNotifier>([this] { return std::make_unique<SelectedRegionNotifier>(box(boxes::kSettings)); });
  managementRepository_ =
      Provider<ManagementRepository>([this] { return std::make_unique<ManagementRepositoryImpl>(apiClient()); });
  managementProviders_ = Provider<ManagementProviders>([this] {
    auto providers = std::make_unique<ManagementProviders>(managementRepository());
    ManagementProviders* raw = providers.get();
    // A session is told apart by id and role together: id "7" with role "admin" gives "7", a line
    // break, then "admin", and no user gives an empty string. A changed role therefore counts as a
    // new session, just as signing out does.
    auto sessionOf = [](const AuthState& s) { return s.user ? s.user->id + u'\n' + s.user->role : QString(); };
    managementSession_ = authNotifier().states.subscribe(
        [raw, sessionOf, last = sessionOf(authNotifier().state())](const AuthStatePtr& state) mutable {
          const QString now = sessionOf(*state);
          if (now == last) return;
          last = now;
          raw->resetSession();
        });
    return providers;
  });
  shareService_ = Provider<ShareService>([this]() -> std::unique_ptr<ShareService> {
    if (options_.makeShareService) return options_.makeShareService();
    return std::make_unique<SystemShareService>(Clipboard::system());
  });
  installSource_ = Provider<InstallSourceResolver>([] { return std::make_unique<InstallSourceResolver>(); });
  updateService_ =
      Provider<UpdateService>([this] { return std::make_unique<UpdateService>(apiClient(), &installSource()); });
  appUpdate_ = Provider<AppUpdateProvider>([this] {
    // The check is passed as a function, so the update service is created by the first check and
    // not together with this provider.
    return std::make_unique<AppUpdateProvider>([this] { return updateService().check(); }, *scheduler_);
  });
  forcedUpdateBypass_ = Provider<ForcedUpdateBypass>([] { return std::make_unique<ForcedUpdateBypass>(); });
  desktopUpdater_ = Provider<DesktopUpdater>([this] {
    DesktopUpdaterDeps deps;
    // These deps replace the whole set, paths included; the container's own paths apply only when
    // the option is absent.
    if (options_.desktopUpdaterDeps) deps = options_.desktopUpdaterDeps();
    else deps.paths = options_.paths;
    return std::make_unique<DesktopUpdater>(std::move(deps));
  });
  androidUpdater_ = Provider<AndroidUpdater>([] { return std::make_unique<AndroidUpdater>(); });
  reporteRepository_ =
      Provider<ReporteRepository>([this] { return std::make_unique<ReporteRepositoryImpl>(apiClient()); });
  autoConnect_ = Provider<ControladorPersistente<bool>>([this] { return autoConnectProvider(box(boxes::kSettings)); });
  filePicker_ = Provider<FilePicker>([this]() -> std::unique_ptr<FilePicker> {
    if (options_.pickFile) return std::make_unique<FunctionFilePicker>(options_.pickFile);
    return std::make_unique<QuickFilePicker>();
  });
}

std::shared_ptr<SystemProxy> AppContainer::systemProxy() {
  // A proxy made here is stored back into the options, so later calls return the same instance
  // that the Xray engine maker received. processReaper() works the same way.
  if (!options_.systemProxy) options_.systemProxy = std::make_shared<SystemProxy>();
  return options_.systemProxy;
}

std::shared_ptr<ProcessReaper> AppContainer::processReaper() {
  if (!options_.processReaper) options_.processReaper = std::make_shared<ProcessReaper>();
  return options_.processReaper;
}

AppContainer::~AppContainer() {
  // The listeners hold raw pointers to the notifier, the providers or this container, so none may
  // fire while members are being destroyed. Dropping the route listener before dispose() also
  // keeps a status sent during disposal from reaching the API client. An unused resolver is not
  // created merely to be disposed of.
  expirySubscription_.reset();
  managementSession_.reset();
  routeChanges_.reset();
  if (auto* resolver = resolver_.getIfCreated()) resolver->dispose();
}

UserRole AppContainer::userRole() {
  const auto& user = authNotifier().state().user;
  // Without a user the parser gets nullopt and not an empty string, so being signed out stays
  // distinct from having an empty role.
  return userRoleFromString(user ? std::optional<QString>(user->role) : std::nullopt);
}

void AppContainer::startConnectivity() {
  if (connectivityStarted_) return;
  // The flag is set even when no source exists yet; the connectivity factory reads it and starts
  // the source on creation.
  connectivityStarted_ = true;
  if (auto* source = connectivity_.getIfCreated()) source->start();
}

QCoro::Task<std::optional<QString>> AppContainer::reRegisterDevice() {
  // The old registration is cleared before ensureIdentity() runs. The result of clearing is
  // ignored, so a failure there does not stop the attempt; only ensureIdentity() decides between a
  // device id and nullopt.
  auto& identity = deviceIdentityManager();
  (void)co_await identity.clearDeviceRegistration();
  auto ensured = co_await identity.ensureIdentity();
  if (ensured.isFailure()) co_return std::nullopt;
  co_return ensured.value().deviceId;
}

// This never suspends; it is a coroutine so that it fits quitApplication. QCoreApplication::exit
// only tells the event loop to return, so code after the call still runs, and it has no effect
// when no loop is running.
QCoro::Task<void> AppContainer::plainExit() {
  QCoreApplication::exit(0);
  co_return;
}

QCoro::Task<void> AppContainer::quickConnectToggle() {
  QuickToggleActions actions;
  actions.status = [this] { return connectionManager().currentState().status; };
  actions.disconnect = [this] { return connectionManager().disconnect(); };
  actions.ensureIdentity = [this] { return deviceIdentityManager().ensureIdentity(); };
  actions.startConnect = [this](const DeviceIdentity& identity) {
    // The connect is not awaited, so the toggle can finish while the tunnel is still coming up;
    // progress is seen through the manager's state. The disconnect action above returns its task
    // instead, leaving the waiting to runQuickToggle.
    fireAndForget(connectionManager().connect(identity.deviceId, identity.publicKey));
  };
  co_await runQuickToggle(std::move(actions));
}

}  // namespace tarnek
