/*
 * Joins the settings page to the stored preferences, the session, the update check and platform
 * services. The getters read the dependencies on each call and keep no copies, so changed() is
 * enough to refresh the page; attach subscribes to the sources that raise it. Setters pass the
 * choice to its notifier and leave it to that notifier's broadcast to come back as changed(). The
 * update check and the logout run as detached coroutines that test whether the view model still
 * exists after their await. A missing dependency gives a default value or makes the matching
 * action do nothing.
 */
#include "features/settings/presentation/settings_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/platform/url_launcher.h"
#include "features/settings/presentation/settings_texts.h"
#include "features/settings/presentation/widgets/invite_card.h"
#include "features/update/domain/update_guard.h"
#include "shared/widgets/app_info.h"

namespace tarnek {
namespace {

// The static is built on first use, so setDependencies does not depend on the order of static
// initialization. It has to run before QML creates the page, because the constructor reads it
// once.
std::function<SettingsDeps()>& dependencySource() {
  static std::function<SettingsDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

}  // namespace

SettingsViewModel::SettingsViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &SettingsViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

SettingsViewModel::~SettingsViewModel() = default;

void SettingsViewModel::setDependencies(std::function<SettingsDeps()> make) { dependencySource() = std::move(make); }

void SettingsViewModel::attach(SettingsDeps deps) {
  deps_ = std::move(deps);
  // Generic so that one lambda fits sources that publish different types; the value is ignored, as
  // the getters read the source again.
  const auto tell = [this](const auto&) { emit changed(); };
  // An absent source puts an empty subscription in place of the watch from an earlier attach.
  sessionWatch_ = deps_.session ? deps_.session->subscribe(tell) : Subscription();
  localeWatch_ = deps_.locale ? deps_.locale->changes.subscribe(tell) : Subscription();
  themeWatch_ = deps_.theme ? deps_.theme->changes.subscribe(tell) : Subscription();
  autoConnectWatch_ = deps_.autoConnect ? deps_.autoConnect->changes.subscribe(tell) : Subscription();
  upgradeWatch_ = deps_.autoUpgradeTransport ? deps_.autoUpgradeTransport->changes.subscribe(tell) : Subscription();
  detailsWatch_ = deps_.showTransportDetails ? deps_.showTransportDetails->changes.subscribe(tell) : Subscription();
  emit changed();
}

QVariantMap SettingsViewModel::texts() const {
  namespace t = settings_texts;
  const AppLocalizations& l = l10n();
  QVariantMap m;
  // Pairs stay untranslated here and are resolved in the loop below, so adding a text takes one
  // line and the whole map is in one language.
  const std::pair<const char*, TextPair> entries[] = {
      {"title", t::title},
      {"general", t::general},
      {"vpn", t::vpn},
      {"transport", t::transport},
      {"information", t::information},
      {"invite", t::invite},
      {"account", t::account},
      {"language", t::language},
      {"appearance", t::appearance},
      {"system", t::system},
      {"light", t::light},
      {"dark", t::dark},
      {"autoConnect", t::autoConnect},
      {"autoConnectHint", t::autoConnectHint},
      {"autoUpgrade", t::autoUpgrade},
      {"autoUpgradeHint", t::autoUpgradeHint},
      {"showDetails", t::showDetails},
      {"showDetailsHint", t::showDetailsHint},
      {"transportNote", t::transportNote},
      {"version", t::version},
      {"checkUpdates", t::checkUpdates},
      {"terms", t::terms},
      {"privacy", t::privacy},
      {"privacyHint", t::privacyHint},
      {"report", t::report},
      {"reportHint", t::reportHint},
      {"inviteTitle", t::inviteTitle},
      {"inviteText", t::inviteText},
      {"yourCode", t::yourCode},
      {"shareWhatsApp", t::shareWhatsApp},
      {"copyLink", t::copyLink},
      {"logOut", t::logOut},
      {"deleteAccount", t::deleteAccount},
      {"deleteAccountHint", t::deleteAccountHint},
  };
  for (const auto& [key, text] : entries) m.insert(QLatin1String(key), text.in(l));
  return m;
}

QString SettingsViewModel::languageName() const {
  const QString code = deps_.locale ? deps_.locale->state() : QString();
  // Everything but "en" reads as Spanish, a missing locale included: "fr" gives "Español" here and
  // an empty string from selectedLanguage.
  return code == QLatin1String("en") ? QStringLiteral("English") : QStringLiteral("Español");
}

QString SettingsViewModel::selectedLanguage() const {
  const QString code = deps_.locale ? deps_.locale->state() : QString();
  return code == QLatin1String("en") || code == QLatin1String("es") ? code : QString();
}

QString SettingsViewModel::themeMode() const {
  return ThemeModeNotifier::name(deps_.theme ? deps_.theme->state() : ThemeMode::system);
}

QString SettingsViewModel::themeName() const {
  const ThemeMode mode = deps_.theme ? deps_.theme->state() : ThemeMode::system;
  switch (mode) {
    case ThemeMode::light: return settings_texts::light.in(l10n());
    case ThemeMode::dark: return settings_texts::dark.in(l10n());
    // Leaves the switch so that system, which also stands in for a missing theme, uses the return
    // below.
    case ThemeMode::system: break;
  }
  return settings_texts::system.in(l10n());
}

bool SettingsViewModel::autoConnect() const { return deps_.autoConnect && deps_.autoConnect->state(); }
bool SettingsViewModel::autoUpgradeTransport() const {
  return deps_.autoUpgradeTransport && deps_.autoUpgradeTransport->value();
}
bool SettingsViewModel::showTransportDetails() const {
  return deps_.showTransportDetails && deps_.showTransportDetails->value();
}

QString SettingsViewModel::versionText() const {
  AppInfo info;
  // Supplied functions win over AppInfo and are trimmed, so a trailing newline does not reach the
  // label.
  const QString version = deps_.version ? deps_.version().trimmed() : info.version();
  const QString build = deps_.buildNumber ? deps_.buildNumber().trimmed() : info.buildNumber();
  return AppInfo::label(QString(), version, build);
}

QString SettingsViewModel::referralCode() const {
  if (!deps_.user) return {};
  const std::optional<UserDto> user = deps_.user();
  // No user, a user without a code and an empty code all end as an empty string, which is what
  // showInvite tests.
  return user && user->referralCode ? *user->referralCode : QString();
}

bool SettingsViewModel::showInvite() const { return !referralCode().isEmpty(); }

QString SettingsViewModel::conversionLine() const {
  const std::optional<UserDto> user = deps_.user ? deps_.user() : std::nullopt;
  // Without a user the count falls back to 0.
  return InviteTexts::conversionLine(user ? user->referralsConverted : 0, l10n());
}

QString SettingsViewModel::inviteLink() const { return inviteLinkFor(referralCode()); }

void SettingsViewModel::chooseLanguage(const QString& languageCode) {
  if (!deps_.locale) return;
  // The local choice is made first and does not wait for the service; the sync runs detached.
  deps_.locale->setLocale(languageCode);
  if (deps_.syncLanguage) fireAndForget(deps_.syncLanguage(languageCode));
}

void SettingsViewModel::chooseTheme(const QString& mode) {
  if (deps_.theme) deps_.theme->setThemeMode(themeModeFromString(mode));
}

void SettingsViewModel::setAutoConnect(bool on) {
  if (deps_.autoConnect) deps_.autoConnect->setState(on);
}

void SettingsViewModel::setAutoUpgradeTransport(bool on) {
  if (deps_.autoUpgradeTransport) deps_.autoUpgradeTransport->set(on);
}

void SettingsViewModel::setShowTransportDetails(bool on) {
  if (deps_.showTransportDetails) deps_.showTransportDetails->set(on);
}

void SettingsViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) deps_.showSnackBar(text, kind);
  else SnackBarController::shared().show(text, kind);
}

void SettingsViewModel::checkForUpdates() { fireAndForget(runUpdateCheck()); }

QCoro::Task<void> SettingsViewModel::runUpdateCheck() {
  const AppLocalizations& language = l10n();  // the texts follow the language of the tap
  snack(settings_texts::checking.in(language));
  if (!deps_.checkForUpdates) co_return;
  QPointer<SettingsViewModel> self(this);
  // A local copy keeps the function alive in the coroutine if the view model is destroyed while
  // the check runs.
  auto check = deps_.checkForUpdates;
  const std::optional<UpdateInfo> result = co_await check();
  if (!self) co_return;
  QString text;
  if (!result) {
    text = settings_texts::checkFailed.in(language);
  } else if (UpdateGuard::isUpgrade(result->current, result->manifest.latestVersion)) {
    // A newer version hands over to the platform update and ends here, with no closing message.
    if (deps_.runPlatformUpdate) deps_.runPlatformUpdate(*result);
    co_return;
  } else {
    text = settings_texts::latestPrefix.in(language) + result->current + QStringLiteral(").");
  }
  snack(text);
}

void SettingsViewModel::openSitePage(const QString& path) {
  if (!deps_.openUrl) return;
  const QString address = siteBaseUrl() + path;
  // Checked on the joined address, since the path is part of what gets opened; a refused address
  // ends quietly.
  if (!UrlLauncher::safeExternalUrl(address)) return;
  try {
    (void)deps_.openUrl(address);  // the answer is ignored
  } catch (...) {
  }
}

void SettingsViewModel::openTerms() { openSitePage(QStringLiteral("/terms")); }
void SettingsViewModel::openPrivacy() { openSitePage(QStringLiteral("/privacy")); }

void SettingsViewModel::copyLink() {
  // The test behind showInvite also guards the copy, so a link without a code is not put on the
  // clipboard.
  if (!deps_.clipboard || !showInvite()) return;
  deps_.clipboard->setText(inviteLink());
  snack(settings_texts::linkCopied.in(l10n()), SnackBarController::Kind::success);
}

void SettingsViewModel::shareOnWhatsApp() {
  if (!showInvite()) return;
  const QString text = InviteTexts::shareText(inviteLink(), l10n());
  bool opened = false;
  try {
    // Without openUrl the && gives false, so a missing opener, a refusal and an exception all lead
    // to the share fallback below.
    opened = deps_.openUrl && deps_.openUrl(whatsAppShareUrl(text));
  } catch (...) {
    opened = false;
  }
  if (!opened && deps_.share) (void)deps_.share->share(text);
}

void SettingsViewModel::logout() {
  if (!deps_.logout) return;
  // The function and a guarded pointer are passed along, so the logout can finish after the page
  // has closed.
  fireAndForget(logoutFlow(deps_.logout, QPointer<SettingsViewModel>(this)));
}

QCoro::Task<void> SettingsViewModel::logoutFlow(std::function<QCoro::Task<Result<void>>()> logout,
                                                QPointer<SettingsViewModel> self) {
  const Result<void> outcome = co_await logout();
  if (!self) co_return;  // the page is gone
  if (outcome.isFailure()) {
    self->snack(AppErrorL10n::localized(outcome.error(), l10n()), SnackBarController::Kind::error);
    co_return;
  }
  // Reached only on success; a failure leaves the user on the page with the error shown.
  emit self->navigationRequested(QStringLiteral("/auth/login"));
}

}  // namespace tarnek
