/*
 * Carries the language and theme settings over to the process-wide ActiveLocale and ThemeState,
 * and hands the two settings view models lambdas that build their dependencies. Stored values are
 * applied first, then later changes are followed through subscriptions returned to the caller. The
 * lambdas hold plain pointers to the container and the connection providers, so both must outlive
 * their use.
 */
#include "app/settings_wiring.h"

#include "app/di/app_container.h"
#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/platform/clipboard.h"
#include "core/platform/screen_privacy.h"
#include "core/theme/presentation/theme_controller.h"
#include "features/connection/presentation/providers/connection_providers.h"
#include "features/settings/presentation/biometric_toggle_view_model.h"
#include "features/settings/presentation/settings_view_model.h"
#include "features/update/presentation/update_flow.h"

namespace tarnek::app {

std::vector<Subscription> followStoredLookAndLanguage(KeyValueBox& settings, LocaleNotifier& locale,
                                                      ThemeModeNotifier& theme) {
  std::vector<Subscription> kept;
  const bool open = settings.isOpen();
  // With no stored key, or a closed box, ActiveLocale keeps the language it has until the first
  // change arrives.
  if (open && settings.containsKey(QStringLiteral("locale"))) ActiveLocale::instance().setLanguage(locale.state());
  if (open && settings.containsKey(QStringLiteral("theme_mode"))) ThemeState::instance().setMode(theme.state());
  kept.push_back(locale.changes.subscribe([](const QString& code) { ActiveLocale::instance().setLanguage(code); }));
  kept.push_back(theme.changes.subscribe([](ThemeMode mode) { ThemeState::instance().setMode(mode); }));
  return kept;
}

std::vector<Subscription> installSettingsUi(AppContainer& container, ConnectionProviders& connection) {
  std::vector<Subscription> kept =
      followStoredLookAndLanguage(container.box(boxes::kSettings), container.locale(), container.themeMode());

  AppContainer* c = &container;
  ConnectionProviders* providers = &connection;
  // The container creates its objects on first use: those named directly here, such as
  // shareService(), are made when this lambda runs, while updateService() and urlLauncher() wait
  // for their own callbacks.
  SettingsViewModel::setDependencies([c, providers] {
    SettingsDeps deps;
    deps.locale = &c->locale();
    deps.theme = &c->themeMode();
    deps.syncLanguage = syncEmailLanguageProvider([c]() -> ApiClient& { return c->apiClient(); });
    deps.autoConnect = &c->autoConnect();
    deps.autoUpgradeTransport = &providers->autoUpgradeTransport;
    deps.showTransportDetails = &providers->showTransportDetails;
    deps.user = [c] { return c->authNotifier().state().user; };
    deps.session = &c->authNotifier().states;
    deps.checkForUpdates = [c] { return c->updateService().check(); };
    // Not awaited: the caller gets neither a result nor a signal that the update ended.
    deps.runPlatformUpdate = [](const UpdateInfo& info) { fireAndForget(UpdateFlow::shared().runPlatformUpdate(info)); };
    deps.openUrl = [c](const QString& url) { return c->urlLauncher().openExternalUrlIfSafe(url); };
    deps.clipboard = &Clipboard::system();
    deps.share = &c->shareService();
    deps.logout = [c] { return c->authNotifier().logout(); };
    return deps;
  });
  BiometricToggleViewModel::setDependencies([c] {
    BiometricToggleDeps deps;
    deps.canUseBiometrics = [c] { return c->biometricService().canUseBiometrics(); };
    deps.authenticate = [c](QString reason) { return c->biometricService().authenticate(std::move(reason)); };
    deps.isBiometricEnabled = [c] { return c->authRepository().isBiometricEnabled(); };
    deps.setBiometricEnabled = [c](bool on) { return c->authRepository().setBiometricEnabled(on); };
    // The lambda captures nothing, and privacy lives in the coroutine's frame, so the object stays
    // alive until the awaited call finishes.
    deps.syncScreenPrivacy = []() -> QCoro::Task<void> {
      ScreenPrivacy privacy;
      co_await privacy.sincronizarConPreferencia();
    };
    return deps;
  });
  return kept;
}

}  // namespace tarnek::app
