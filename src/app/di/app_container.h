#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "core/async/scheduler.h"
#include "core/auth/session_expiry_notifier.h"
#include "core/di/provider.h"
#include "core/di/settings_notifiers.h"
#include "core/network/api_client.h"
#include "core/network/api_poster.h"
#include "core/platform/biometric_service.h"
#include "core/platform/device_identity_manager.h"
#include "core/platform/file_picker.h"
#include "core/platform/install_identity.h"
#include "core/platform/platform_paths.h"
#include "core/platform/secure_storage.h"
#include "core/platform/url_launcher.h"
#include "core/storage/kv_store.h"
#include "core/telemetry/embudo.h"
#include "core/telemetry/funnel_sender.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/auth/data/auth_repository_impl.h"
#include "features/auth/domain/auth_notifier.h"
#include "features/connection/data/connection_repository_impl.h"
#include "features/connection/domain/config_cache.h"
#include "features/connection/domain/connection_manager.h"
#include "features/connection/domain/connectivity_source.h"
#include "features/devices/data/device_repository_impl.h"
#include "features/devices/domain/repository_device_registrar.h"
#include "core/platform/share_service.h"
#include "features/management/data/management_repository_impl.h"
#include "features/management/presentation/providers/management_providers.h"
#include "features/reportes/domain/reporte_repository.h"
#include "features/settings/domain/auto_connect.h"
#include "features/update/domain/app_update_provider.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/domain/install_source.h"
#include "features/update/domain/update_service.h"

namespace tarnek {

class ProcessReaper;
class SystemProxy;

// The REST client as the identity and telemetry code sees it.
class ApiClientPoster final : public ApiPoster {
 public:
  explicit ApiClientPoster(ApiClient& api) : api_(api) {}
  QCoro::Task<Result<nlohmann::ordered_json>> post(QString path, nlohmann::ordered_json body) override {
    co_return co_await api_.post(std::move(path), [](const json::Json& j) { return j; }, std::move(body));
  }

 private:
  ApiClient& api_;
};

// Every long-lived object of the client, created on first use and kept for the process. A
// provider whose creation failed stays failed (no automatic retry).
class AppContainer {
 public:
  struct Options {
    Scheduler* scheduler = nullptr;                      // default: Scheduler::system()
    KeyValueStore* store = nullptr;                      // default: KeyValueStore::shared()
    PlatformPaths paths = PlatformPaths::system();
    std::function<std::unique_ptr<SecureStore>()> makeSecureStore;  // default: the platform file
    std::function<ApiClientOptions()> apiOptions;                    // default: compiled-in
    std::function<std::shared_ptr<TunnelEngine>()> makeBaseEngine;   // default: the engine factory's
    std::function<std::shared_ptr<TunnelEngine>(VpnProtocol)> makeEngine;
    TcpProbe healthProbe;                                // default: a real TCP connect
    std::function<std::unique_ptr<ConnectivitySource>()> makeConnectivity;  // default: the platform's network status
    // The process-wide desktop services of the Xray engine; null: made here on first use.
    std::shared_ptr<SystemProxy> systemProxy;
    std::shared_ptr<ProcessReaper> processReaper;
    std::function<std::unique_ptr<ShareService>()> makeShareService;  // default: share panel, else clipboard
    UrlLauncher::Opener openUrl;  // default: the system browser; tools record the launches
    // The installer update's collaborators (download roots, PowerShell, launcher); default: the
    // platform's.
    std::function<DesktopUpdaterDeps()> desktopUpdaterDeps;
    FunctionFilePicker::Pick pickFile;  // default: the Qt Quick file dialog; tools answer a path
    // The user verification behind the biometric service; used by development builds only
    // (tests and tools script it). Default: the platform's.
    std::function<std::shared_ptr<UserVerifier>()> makeUserVerifier;
  };

  AppContainer();
  explicit AppContainer(Options options);
  ~AppContainer();
  AppContainer(const AppContainer&) = delete;
  AppContainer& operator=(const AppContainer&) = delete;

  Scheduler& scheduler() { return *scheduler_; }
  KeyValueStore& keyValueStore() { return *store_; }
  KeyValueBox& box(const QString& name) { return store_->box(name); }

  SecureStore& secureStorage() { return secureStorage_.get(); }
  SecureKeyStorage& secureKeyStorage() { return secureKeyStorage_.get(); }
  SessionExpiryNotifier& sessionExpiry() { return sessionExpiry_.get(); }
  ApiClient& apiClient() { return apiClient_.get(); }
  ApiPoster& apiPoster() { return apiPoster_.get(); }
  InstallIdentity& installIdentity() { return installIdentity_.get(); }
  Embudo& embudo() { return embudo_.get(); }
  DeviceRepository& deviceRepository() { return deviceRepository_.get(); }
  DeviceIdentityManager& deviceIdentityManager() { return deviceIdentityManager_.get(); }
  BiometricService& biometricService() { return biometricService_.get(); }
  UrlLauncher& urlLauncher() { return urlLauncher_.get(); }
  AuthRepositoryImpl& authRepository() { return authRepository_.get(); }
  AuthNotifier& authNotifier() { return authNotifier_.get(); }
  UserRole userRole();

  std::shared_ptr<SystemProxy> systemProxy();
  std::shared_ptr<ProcessReaper> processReaper();
  TunnelEngine& tunnelEngine() { return *tunnelEngine_.get(); }
  std::shared_ptr<TunnelEngine> tunnelEnginePtr() { return tunnelEngine_.get(); }
  TunnelEngineResolver& tunnelEngineResolver() { return resolver_.get(); }
  ConfigCache& configCache() { return configCache_.get(); }
  ConnectionRepository& connectionRepository() { return connectionRepository_.get(); }
  TransportHealthMonitor& transportHealthMonitor() { return healthMonitor_.get(); }
  MultiTransportNegotiator& multiTransportNegotiator() { return multiNegotiator_.get(); }
  ConnectionNegotiator& connectionNegotiator() { return legacyNegotiator_.get(); }
  ConnectionManager& connectionManager() { return connectionManager_.get(); }
  // The machine's connectivity is followed from here on (the client calls it after the window's
  // first frame); a source made later starts at once.
  void startConnectivity();
  // The tray's connect/disconnect action.
  QCoro::Task<void> quickConnectToggle();

  ThemeModeNotifier& themeMode() { return themeMode_.get(); }
  LocaleNotifier& locale() { return locale_.get(); }
  SelectedRegionNotifier& selectedRegion() { return selectedRegion_.get(); }
  ManagementRepository& managementRepository() { return managementRepository_.get(); }
  // The management screens' data; its client details are dropped when the user or role changes.
  ManagementProviders& managementProviders() { return managementProviders_.get(); }
  ShareService& shareService() { return shareService_.get(); }
  FilePicker& filePicker() { return filePicker_.get(); }

  // Self-update and problem reports.
  UpdateService& updateService() { return updateService_.get(); }
  InstallSourceResolver& installSource() { return installSource_.get(); }
  // The latest update check; reading it the first time starts the checks.
  AppUpdateProvider& appUpdate() { return appUpdate_.get(); }
  ForcedUpdateBypass& forcedUpdateBypass() { return forcedUpdateBypass_.get(); }
  DesktopUpdater& desktopUpdater() { return desktopUpdater_.get(); }
  AndroidUpdater& androidUpdater() { return androidUpdater_.get(); }
  ReporteRepository& reporteRepository() { return reporteRepository_.get(); }
  // The auto-connect switch's flag ("autoConnect" in the settings box), kept for the run.
  ControladorPersistente<bool>& autoConnect() { return autoConnect_.get(); }

  // Every exit of the client goes through this. Once the desktop integration runs it is the
  // integration's quit (disconnect, tray icon removed, window destroyed, exit code 0); before
  // that, and in tests, it only ends the event loop with code 0.
  std::function<QCoro::Task<void>()> quitApplication = plainExit;
  // Ends the event loop with code 0, nothing else.
  static QCoro::Task<void> plainExit();

  // Re-registration for a DEVICE_NOT_FOUND answer: clears the registration, registers again and
  // answers the new device id (absent on failure).
  QCoro::Task<std::optional<QString>> reRegisterDevice();


 private:
  Options options_;
  Scheduler* scheduler_;
  KeyValueStore* store_;

  Provider<SecureStore> secureStorage_;
  Provider<SecureKeyStorage> secureKeyStorage_;
  Provider<SessionExpiryNotifier> sessionExpiry_;
  Provider<ApiClient> apiClient_;
  Provider<ApiPoster> apiPoster_;
  Provider<InstallIdentity> installIdentity_;
  Provider<FunnelSender> funnelSender_;
  Provider<Embudo> embudo_;
  Provider<DeviceRepository> deviceRepository_;
  Provider<DeviceRegistrar> deviceRegistrar_;
  Provider<DeviceIdentityManager> deviceIdentityManager_;
  Provider<BiometricService> biometricService_;
  Provider<UrlLauncher> urlLauncher_;
  Provider<AuthRepositoryImpl> authRepository_;
  Provider<AuthNotifier> authNotifier_;
  Subscription expirySubscription_;
  Provider<std::shared_ptr<TunnelEngine>> tunnelEngine_;
  Provider<TunnelEngineResolver> resolver_;
  Subscription routeChanges_;
  Provider<ConfigCache> configCache_;
  Provider<ConnectionRepository> connectionRepository_;
  Provider<TransportHealthMonitor> healthMonitor_;
  Provider<MultiTransportNegotiator> multiNegotiator_;
  Provider<ConnectionNegotiator> legacyNegotiator_;
  Provider<ConnectivitySource> connectivity_;
  bool connectivityStarted_ = false;
  Provider<ConnectionManager> connectionManager_;
  Provider<ThemeModeNotifier> themeMode_;
  Provider<LocaleNotifier> locale_;
  Provider<SelectedRegionNotifier> selectedRegion_;
  Provider<ManagementRepository> managementRepository_;
  Provider<ManagementProviders> managementProviders_;
  Subscription managementSession_;
  Provider<ShareService> shareService_;
  Provider<InstallSourceResolver> installSource_;
  Provider<UpdateService> updateService_;
  Provider<AppUpdateProvider> appUpdate_;
  Provider<ForcedUpdateBypass> forcedUpdateBypass_;
  Provider<DesktopUpdater> desktopUpdater_;
  Provider<AndroidUpdater> androidUpdater_;
  Provider<ReporteRepository> reporteRepository_;
  Provider<FilePicker> filePicker_;
  Provider<ControladorPersistente<bool>> autoConnect_;
};

}  // namespace tarnek
