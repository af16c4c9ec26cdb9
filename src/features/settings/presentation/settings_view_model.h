#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/di/settings_notifiers.h"
#include "core/platform/clipboard.h"
#include "core/platform/share_service.h"
#include "features/auth/domain/auth_state.h"
#include "features/connection/presentation/providers/connection_providers.h"
#include "features/settings/data/language_sync.h"
#include "features/settings/domain/auto_connect.h"
#include "features/update/domain/update_info.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {

// What the settings screen works with; the application fills it from the container. Every
// object outlives the screen.
struct SettingsDeps {
  // LocaleNotifier and ThemeModeNotifier of the settings box; they switch texts and theme.
  LocaleNotifier* locale = nullptr;
  ThemeModeNotifier* theme = nullptr;
  // PUT /users/me/language; started without waiting. None: no sync.
  SyncEmailLanguage syncLanguage;
  // autoConnectProvider.
  ControladorPersistente<bool>* autoConnect = nullptr;
  // ConnectionProviders::autoUpgradeTransport and showTransportDetails.
  Settable<bool>* autoUpgradeTransport = nullptr;
  Settable<bool>* showTransportDetails = nullptr;
  // The session (AuthNotifier::state and its changes): the referral code comes from its user.
  std::function<std::optional<UserDto>()> user;
  Broadcast<AuthStatePtr>* session = nullptr;
  // UpdateService::check (absent: the check failed) and the update flow (runPlatformUpdate).
  std::function<QCoro::Task<std::optional<UpdateInfo>>()> checkForUpdates;
  std::function<void(const UpdateInfo& info)> runPlatformUpdate;
  // The running version and build number; default: AppInfo's.
  std::function<QString()> version;
  std::function<QString()> buildNumber;
  // UrlLauncher::openExternalUrlIfSafe; may answer false or throw.
  std::function<bool(const QString& url)> openUrl;
  Clipboard* clipboard = nullptr;
  ShareService* share = nullptr;
  // AuthNotifier::logout.
  std::function<QCoro::Task<Result<void>>()> logout;
  // Default: the window's snack bar.
  std::function<void(const QString& text, SnackBarController::Kind kind)> showSnackBar;
};

// The settings screen: language and appearance, auto-connect, the transport switches, the
// information entries, the invitation card and sign-out.
class SettingsViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Every fixed label of the screen by name (title, general, vpn, …, deleteAccountHint).
  Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)
  // "English" for "en", "Español" for any other code.
  Q_PROPERTY(QString languageName READ languageName NOTIFY changed)
  // The radio option shown selected: "es", "en", or "" for any other stored code.
  Q_PROPERTY(QString selectedLanguage READ selectedLanguage NOTIFY changed)
  // "system", "light" or "dark", and its name in the active language.
  Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
  Q_PROPERTY(QString themeName READ themeName NOTIFY changed)
  Q_PROPERTY(bool autoConnect READ autoConnect NOTIFY changed)
  Q_PROPERTY(bool autoUpgradeTransport READ autoUpgradeTransport NOTIFY changed)
  Q_PROPERTY(bool showTransportDetails READ showTransportDetails NOTIFY changed)
  // "1.4.2 (57)", or "" while either part is unknown.
  Q_PROPERTY(QString versionText READ versionText NOTIFY changed)
  // The invitation section: shown for a signed-in user with a non-empty referral code.
  Q_PROPERTY(bool showInvite READ showInvite NOTIFY changed)
  Q_PROPERTY(QString referralCode READ referralCode NOTIFY changed)
  Q_PROPERTY(QString conversionLine READ conversionLine NOTIFY changed)

 public:
  explicit SettingsViewModel(QObject* parent = nullptr);
  ~SettingsViewModel() override;

  static void setDependencies(std::function<SettingsDeps()> make);
  void attach(SettingsDeps deps);

  QVariantMap texts() const;
  QString languageName() const;
  QString selectedLanguage() const;
  QString themeMode() const;
  QString themeName() const;
  bool autoConnect() const;
  bool autoUpgradeTransport() const;
  bool showTransportDetails() const;
  QString versionText() const;
  bool showInvite() const;
  QString referralCode() const;
  QString conversionLine() const;
  QString inviteLink() const;

  // The language radio: stores and applies the language at once, then starts the sync.
  Q_INVOKABLE void chooseLanguage(const QString& languageCode);
  // "system", "light" or "dark".
  Q_INVOKABLE void chooseTheme(const QString& mode);
  Q_INVOKABLE void setAutoConnect(bool on);
  Q_INVOKABLE void setAutoUpgradeTransport(bool on);
  Q_INVOKABLE void setShowTransportDetails(bool on);
  // "Checking…", then the failure text, the update flow for a newer version, or the running one.
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void openTerms();
  Q_INVOKABLE void openPrivacy();
  // The referral link to the clipboard, then "Link copied".
  Q_INVOKABLE void copyLink();
  // The click-to-chat address; when it does not open, the share text goes to the share service.
  Q_INVOKABLE void shareOnWhatsApp();
  // After the confirmation: signs out, then asks for the sign-in page; a failure shows its error
  // and stays.
  Q_INVOKABLE void logout();

  // The task behind checkForUpdates, for tests.
  QCoro::Task<void> runUpdateCheck();

 signals:
  void changed();
  void navigationRequested(const QString& location);

 private:
  void snack(const QString& text, SnackBarController::Kind kind = SnackBarController::Kind::normal);
  void openSitePage(const QString& path);
  static QCoro::Task<void> logoutFlow(std::function<QCoro::Task<Result<void>>()> logout, QPointer<SettingsViewModel> self);

  SettingsDeps deps_;
  Subscription sessionWatch_;
  Subscription localeWatch_;
  Subscription themeWatch_;
  Subscription autoConnectWatch_;
  Subscription upgradeWatch_;
  Subscription detailsWatch_;
};

}  // namespace tarnek
