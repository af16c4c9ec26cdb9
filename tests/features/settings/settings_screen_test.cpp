/*
 * Drives the settings screen's view model through its sections: auto-connect, invitation, language
 * and appearance, transport, version and updates, and sign-out. The fixture owns the settings box,
 * the notifiers and the recorders, and hands the model pointers and lambdas into them, so the
 * fixture has to outlive the models it makes. Tests act on the model or on the shared sources
 * behind it and then check what was stored, published, opened or shown. Language and theme are
 * process-wide, so they are set and restored around the tests that touch them.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <stdexcept>

#include "app/settings_wiring.h"
#include "core/async/manual_scheduler.h"
#include "core/config/app_config.h"
#include "core/l10n/active_locale.h"
#include "core/platform/url_launcher.h"
#include "core/theme/presentation/theme_controller.h"
#include "features/settings/presentation/settings_view_model.h"
#include "features/settings/presentation/widgets/invite_card.h"
#include "support/account_harness.h"
#include "support/management_harness.h"
#include "support/memory_kv_box.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

// The settings screen over in-memory settings, a scripted session and recorded side effects.
class SettingsScreenTest : public ::testing::Test {
 protected:
  // Expected texts in these tests are English unless a test switches the language itself.
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  std::unique_ptr<SettingsViewModel> make() {
    SettingsDeps deps;
    deps.locale = &locale;
    deps.theme = &theme;
    deps.syncLanguage = [this](QString code) -> QCoro::Task<void> {
      synced << code;
      co_await scheduler.sleep(Millis(3600 * 1000));  // a sync that does not come back
    };
    deps.autoConnect = autoConnect.get();
    deps.autoUpgradeTransport = &autoUpgrade;
    deps.showTransportDetails = &showDetails;
    // Read on demand, so the model sees whichever user the fixture holds at that moment.
    deps.user = [this] { return user; };
    deps.session = &session;
    deps.checkForUpdates = [this]() -> QCoro::Task<std::optional<UpdateInfo>> { co_return checkResult; };
    deps.runPlatformUpdate = [this](const UpdateInfo& info) { updatesRun << info.manifest.latestVersion; };
    deps.version = [] { return QStringLiteral("1.4.2"); };
    deps.buildNumber = [] { return QStringLiteral("57"); };
    deps.openUrl = [this](const QString& url) {
      // Recorded before the throw or the answer, so a failed launch still counts as an attempt.
      opened << url;
      if (openThrows) throw std::runtime_error("no browser");
      return openAnswer;
    };
    deps.clipboard = &clipboard;
    deps.share = &share;
    deps.logout = [this]() -> QCoro::Task<Result<void>> {
      ++logouts;
      // Returns the result set at the time of the call, so one test can script a failure and then
      // a success on the same model.
      co_return logoutResult;
    };
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<SettingsViewModel>();
    vm->attach(std::move(deps));
    return vm;
  }

  // Puts a signed-in user in place and announces it. Calling it again acts as a session change,
  // for instance one that removes the referral code.
  void signIn(std::optional<QString> code, std::int64_t converted = 0) {
    UserDto u;
    u.id = QStringLiteral("usr_1");
    u.email = QStringLiteral("someone@tarnek.test");
    u.referralCode = std::move(code);
    u.referralsConverted = converted;
    // Set before publishing, because a subscriber told about the new session may read the user
    // through the dependency at once.
    user = u;
    AuthState state;
    state.status = AuthStatus::authenticated;
    state.user = u;
    session.publish(std::make_shared<const AuthState>(state));
  }

  // Keeps the texts in the order shown and leaves out their kind.
  QStringList snackTexts() const {
    QStringList texts;
    for (const auto& [text, kind] : recorder.snacks) texts << text;
    return texts;
  }

  ManualScheduler scheduler;
  // Declared before the notifiers and the auto-connect flag, which are built from it. Members are
  // constructed in declaration order and destroyed in reverse, so the box outlives its users.
  MemoryKeyValueBox settings{QStringLiteral("settings")};
  LocaleNotifier locale{settings};
  ThemeModeNotifier theme{settings};
  std::unique_ptr<ControladorPersistente<bool>> autoConnect = autoConnectProvider(settings);
  Settable<bool> autoUpgrade{true};
  Settable<bool> showDetails{true};
  // Empty means signed out, the state each test starts in.
  std::optional<UserDto> user;
  Broadcast<AuthStatePtr> session;
  std::optional<UpdateInfo> checkResult;
  QStringList updatesRun;
  QStringList synced;
  QStringList opened;
  bool openAnswer = true;
  bool openThrows = false;
  RecordingClipboard clipboard;
  RecordingShareService share;
  int logouts = 0;
  Result<void> logoutResult = Success{};
  AccountRecorder recorder;
};

// ---- auto-connect

TEST(AutoConnectFlag, OnlyTheExactTextTrueReadsOn) {
  // The comparison is exact: other spellings that might pass for true, such as "TRUE" or "1", read
  // as off, and so does a missing entry.
  struct Case {
    const char* name;
    std::optional<QString> stored;
    bool on;
  } cases[] = {
      {"true", QStringLiteral("true"), true},
      {"capitals", QStringLiteral("TRUE"), false},
      {"one", QStringLiteral("1"), false},
      {"false", QStringLiteral("false"), false},
      {"missing", std::nullopt, false},
  };
  for (const auto& c : cases) {
    MemoryKeyValueBox box;
    if (c.stored) box.values.insert(QStringLiteral("autoConnect"), *c.stored);
    EXPECT_EQ(autoConnectProvider(box)->state(), c.on) << c.name;
  }
  MemoryKeyValueBox closed;
  closed.open = false;
  EXPECT_FALSE(autoConnectProvider(closed)->state()) << "a box that is not open reads off";
}

TEST(AutoConnectFlag, TogglingWritesTrueOrFalseAfterTellingTheWatchers) {
  MemoryKeyValueBox box;
  auto flag = autoConnectProvider(box);
  QStringList seen;
  // The watcher looks into the box at the moment it is told, which reveals whether the write has
  // happened yet.
  auto watch = flag->changes.subscribe([&](const bool& on) {
    seen << (on ? "on" : "off") + QStringLiteral(" with stored ") +
                box.values.value(QStringLiteral("autoConnect")).toString();
  });
  flag->setState(true);
  EXPECT_EQ(box.values.value(QStringLiteral("autoConnect")).toString(), QStringLiteral("true"));
  flag->setState(false);
  EXPECT_EQ(box.values.value(QStringLiteral("autoConnect")).toString(), QStringLiteral("false"));
  // Watchers hear of a change before it is stored. On the first toggle the box is still empty, and
  // on the second it still holds "true" from the first, although the new state is off.
  EXPECT_EQ(seen, (QStringList{QStringLiteral("on with stored "), QStringLiteral("off with stored true")}));
  // A new run on the same box reads what was stored last.
  flag->setState(true);
  EXPECT_TRUE(autoConnectProvider(box)->state());
}

TEST_F(SettingsScreenTest, TheSwitchShowsAndSetsTheFlag) {
  auto vm = make();
  EXPECT_FALSE(vm->autoConnect());
  vm->setAutoConnect(true);
  EXPECT_TRUE(vm->autoConnect());
  // Setting the switch goes through to the box as text, so the choice survives a restart.
  EXPECT_EQ(settings.values.value(QStringLiteral("autoConnect")).toString(), QStringLiteral("true"));
}

// ---- invitation

TEST_F(SettingsScreenTest, InviteSectionOnlyForANonEmptyCodeAndFollowsTheSession) {
  auto vm = make();
  EXPECT_FALSE(vm->showInvite()) << "signed out";
  // Created after the model is attached, so signals sent during setup are not counted.
  QSignalSpy changed(vm.get(), &SettingsViewModel::changed);
  signIn(std::nullopt);
  EXPECT_FALSE(vm->showInvite()) << "null code";
  signIn(QString());
  EXPECT_FALSE(vm->showInvite()) << "empty code";
  signIn(QStringLiteral("DEMO01"));
  EXPECT_TRUE(vm->showInvite());
  EXPECT_EQ(vm->referralCode(), QStringLiteral("DEMO01"));
  // The first two sign-ins leave the section hidden, yet they signal a change as well: the model
  // reports the session event, not a difference in what is visible.
  EXPECT_EQ(changed.count(), 3) << "every session change redraws the screen";
  signIn(std::nullopt);
  EXPECT_FALSE(vm->showInvite()) << "the section leaves with the code";
}

TEST_F(SettingsScreenTest, ConversionLines) {
  // Zero and below share one text, so a negative count is never printed. One has its own singular
  // line with the 5 GB reward, and larger counts name the number without a GB total.
  struct Case {
    std::int64_t converted;
    const char* english;
    const char* spanish;
  } cases[] = {
      {-1, "None have paid yet. The GB arrive with their first payment, not when they sign up.",
       "Todavía no ha pagado ninguna. Los GB entran con el primer pago de quien invitas, no al registrarse."},
      {0, "None have paid yet. The GB arrive with their first payment, not when they sign up.",
       "Todavía no ha pagado ninguna. Los GB entran con el primer pago de quien invitas, no al registrarse."},
      {1, "1 invite has already paid. That is 5 GB for you.", "1 invitación ya ha pagado. Son 5 GB para ti."},
      {3, "3 invites have already paid.", "3 invitaciones ya han pagado."},
  };
  auto vm = make();
  for (const auto& c : cases) {
    signIn(QStringLiteral("CODE"), c.converted);
    // The same model answers in both languages, which shows that the line is built at each call
    // and not kept from the sign-in.
    ActiveLocale::instance().setLanguage("en");
    EXPECT_EQ(vm->conversionLine(), QString::fromUtf8(c.english)) << c.converted;
    ActiveLocale::instance().setLanguage("es");
    EXPECT_EQ(vm->conversionLine(), QString::fromUtf8(c.spanish)) << c.converted;
  }
}

TEST(InviteLinks, ReferralLinkAndClickToChatAddressEncodeTheirValue) {
  const QString site = QStringLiteral("https://") + siteDomain();
  EXPECT_EQ(inviteLinkFor(QStringLiteral("DEMO01")), site + QStringLiteral("/auth/register?ref=DEMO01"));
  // A bare & would end the ref value and start another parameter, and a bare + is often decoded as
  // a space. So + becomes %2B, the space %20, & %26 and = %3D.
  EXPECT_EQ(inviteLinkFor(QStringLiteral("A+B C&d=1")), site + QStringLiteral("/auth/register?ref=A%2BB%20C%26d%3D1"));

  // The whole message is one query value, so its own separators, line breaks and accents are
  // encoded. The last row holds a link that is already encoded: its % becomes %25, so A%2B turns
  // into A%252B and a single decoding gives back the exact link.
  struct Case {
    const char* text;
    const char* query;
  } cases[] = {
      {"plain", "plain"},
      {"two words", "two%20words"},
      {"1+1", "1%2B1"},
      {"a&b=c#d?e", "a%26b%3Dc%23d%3Fe"},
      {"aquí ñ", "aqu%C3%AD%20%C3%B1"},
      {"line\nnext", "line%0Anext"},
      {"https://x.example/auth/register?ref=A%2B",
       "https%3A%2F%2Fx.example%2Fauth%2Fregister%3Fref%3DA%252B"},
  };
  const QString chat = QStringLiteral("https://") + config::clickToChatHost() + QStringLiteral("/?text=");
  for (const auto& c : cases) {
    const QString url = whatsAppShareUrl(QString::fromUtf8(c.text));
    EXPECT_EQ(url, chat + QLatin1String(c.query)) << c.text;
    // The finished address must also pass the launcher's own check, or it could not be opened.
    EXPECT_TRUE(UrlLauncher::safeExternalUrl(url).has_value()) << c.text;
  }
}

TEST_F(SettingsScreenTest, CopyLinkPutsTheReferralLinkOnTheClipboard) {
  auto vm = make();
  signIn(QStringLiteral("DEMO01"));
  vm->copyLink();
  ASSERT_EQ(clipboard.sets.size(), 1);
  // The full registration link is copied, not the bare code.
  EXPECT_EQ(clipboard.sets.front(), inviteLinkFor(QStringLiteral("DEMO01")));
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks.front().first, QStringLiteral("Link copied"));
  EXPECT_EQ(recorder.snacks.front().second, SnackBarController::Kind::success);
}

TEST_F(SettingsScreenTest, WhatsAppFallsBackToTheShareServiceWhenTheLauncherFails) {
  // Sharing steps in when the launcher answers false or throws. The last row keeps answer at true
  // to show that the exception alone is enough.
  struct Case {
    const char* name;
    bool answer;
    bool throws;
    bool shared;
  } cases[] = {
      {"opened", true, false, false},
      {"not opened", false, false, true},
      {"launcher threw", true, true, true},
  };
  for (const auto& c : cases) {
    openAnswer = c.answer;
    openThrows = c.throws;
    opened.clear();
    share.shared.clear();
    auto vm = make();
    signIn(QStringLiteral("DEMO01"));
    vm->shareOnWhatsApp();
    const QString text = QStringLiteral("Here are 2 GB to browse without censorship on Tarnek VPN. Sign up here and they "
                                        "are already applied: ") +
                         inviteLinkFor(QStringLiteral("DEMO01"));
    // The launcher is tried once in every row, before any fallback.
    ASSERT_EQ(opened.size(), 1) << c.name;
    EXPECT_EQ(opened.front(), whatsAppShareUrl(text)) << c.name;
    // The share service gets the plain message, not the encoded chat address.
    EXPECT_EQ(share.shared, c.shared ? QStringList{text} : QStringList{}) << c.name;
    EXPECT_TRUE(recorder.snacks.empty()) << c.name << ": nothing is shown either way";
  }
}

// ---- language and appearance

TEST_F(SettingsScreenTest, LanguageSubtitleAndSelectedOption) {
  // A stored code with no translation, such as fr, is still given a name, and that name is
  // Español.
  struct Case {
    const char* stored;
    const char* name;
    const char* selected;
  } cases[] = {
      {"en", "English", "en"},
      {"es", "Español", "es"},
      {"fr", "Español", ""},
  };
  for (const auto& c : cases) {
    settings.values.insert(QStringLiteral("locale"), QString::fromUtf8(c.stored));
    // Built after the insert so that it starts from the stored code. It is declared before the
    // model, so it is destroyed after the model that points to it.
    LocaleNotifier stored(settings);
    auto vm = make();
    // The fixture's own notifier was created before the insert, so the model is attached a second
    // time with the new one. The other dependencies stay unset because the language getters are
    // all that is used.
    SettingsDeps deps;
    deps.locale = &stored;
    vm->attach(deps);
    EXPECT_EQ(vm->languageName(), QString::fromUtf8(c.name)) << c.stored;
    EXPECT_EQ(vm->selectedLanguage(), QString::fromUtf8(c.selected)) << c.stored;
  }
}

TEST_F(SettingsScreenTest, ChoosingALanguageSwitchesTheTextsAtOnceAndStartsTheSync) {
  ActiveLocale::instance().setLanguage("es");
  // Connects the notifiers to the process-wide language and theme. The result is held in a
  // variable so that it lives until the end of the test.
  const auto follow = app::followStoredLookAndLanguage(settings, locale, theme);
  auto vm = make();
  EXPECT_EQ(vm->texts().value("title").toString(), QStringLiteral("Ajustes"));
  // No scheduler step lies between this call and the checks, so the text switch and the write
  // happen within the call, while the sync is still suspended for an hour of virtual time.
  vm->chooseLanguage(QStringLiteral("en"));
  // The sync never comes back, and nothing waits for it.
  EXPECT_EQ(synced, QStringList{QStringLiteral("en")});
  EXPECT_EQ(ActiveLocale::instance().language(), QStringLiteral("en"));
  EXPECT_EQ(vm->texts().value("title").toString(), QStringLiteral("Settings"));
  EXPECT_EQ(vm->languageName(), QStringLiteral("English"));
  EXPECT_EQ(settings.values.value(QStringLiteral("locale")).toString(), QStringLiteral("en"));
  scheduler.advance(Millis(3600 * 1000));  // the abandoned sync ends before the test does
}

TEST_F(SettingsScreenTest, ChoosingAnAppearanceStoresAndAppliesIt) {
  const auto follow = app::followStoredLookAndLanguage(settings, locale, theme);
  auto vm = make();
  // With nothing stored the mode is system.
  EXPECT_EQ(vm->themeMode(), QStringLiteral("system"));
  vm->chooseTheme(QStringLiteral("dark"));
  EXPECT_EQ(vm->themeMode(), QStringLiteral("dark"));
  EXPECT_EQ(vm->themeName(), QStringLiteral("Dark"));
  EXPECT_EQ(settings.values.value(QStringLiteral("theme_mode")).toString(), QStringLiteral("dark"));
  // The choice reaches three places: the notifier shown on the screen, the settings box, and the
  // theme the application draws with.
  EXPECT_EQ(ThemeState::instance().mode(), ThemeMode::dark);
  // Besides testing the way back, this leaves the process-wide theme at system for later tests.
  vm->chooseTheme(QStringLiteral("system"));
  EXPECT_EQ(ThemeState::instance().mode(), ThemeMode::system);
}

TEST_F(SettingsScreenTest, StoredLanguageAndThemeApplyAtStartOnlyWhenStored) {
  ActiveLocale::instance().setLanguage("en");
  ThemeState::instance().setMode(ThemeMode::light);
  {
    const auto follow = app::followStoredLookAndLanguage(settings, locale, theme);
    EXPECT_EQ(ActiveLocale::instance().language(), QStringLiteral("en")) << "nothing stored: left alone";
    EXPECT_EQ(ThemeState::instance().mode(), ThemeMode::light);
  }
  settings.values.insert(QStringLiteral("locale"), QStringLiteral("es"));
  settings.values.insert(QStringLiteral("theme_mode"), QStringLiteral("dark"));
  // New notifiers are needed to start from the values just inserted, as they would on a fresh
  // launch.
  LocaleNotifier storedLocale(settings);
  ThemeModeNotifier storedTheme(settings);
  const auto follow = app::followStoredLookAndLanguage(settings, storedLocale, storedTheme);
  EXPECT_EQ(ActiveLocale::instance().language(), QStringLiteral("es"));
  EXPECT_EQ(ThemeState::instance().mode(), ThemeMode::dark);
  // TearDown restores the language but not the theme, so the theme is reset here.
  ThemeState::instance().setMode(ThemeMode::system);
}

// ---- transport, information

TEST_F(SettingsScreenTest, TransportSwitchesAreBoundToTheConnectionProviders) {
  auto vm = make();
  EXPECT_TRUE(vm->autoUpgradeTransport());
  EXPECT_TRUE(vm->showTransportDetails());
  QSignalSpy changed(vm.get(), &SettingsViewModel::changed);
  // The setter writes into the shared value instead of a copy inside the model.
  vm->setShowTransportDetails(false);
  EXPECT_FALSE(showDetails.value());
  autoUpgrade.set(false);  // set elsewhere: the switch follows
  EXPECT_FALSE(vm->autoUpgradeTransport());
  // One signal came from the model's own setter and one from the outside change.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(SettingsScreenTest, VersionTextAndSitePages) {
  auto vm = make();
  // The version comes first, then the build number in parentheses.
  EXPECT_EQ(vm->versionText(), QStringLiteral("1.4.2 (57)"));
  vm->openTerms();
  vm->openPrivacy();
  EXPECT_EQ(opened, (QStringList{siteBaseUrl() + "/terms", siteBaseUrl() + "/privacy"}));
  openThrows = true;
  vm->openTerms();  // a launcher that throws shows nothing and breaks nothing
  EXPECT_TRUE(recorder.snacks.empty());
}

TEST_F(SettingsScreenTest, UpdateCheckOutcomes) {
  auto info = [](QString current, QString latest) {
    UpdateInfo i;
    i.current = std::move(current);
    i.manifest.latestVersion = std::move(latest);
    return i;
  };
  // An empty result means the check itself failed. Otherwise the two versions are compared: 1.5.0
  // installed against 1.4.2 published is no update, and the message names the installed version.
  // With 1.4.2 against 1.5.0 the update starts, and no second message follows.
  struct Case {
    const char* name;
    std::optional<UpdateInfo> result;
    QStringList snacks;
    QStringList run;
  } cases[] = {
      {"check failed", std::nullopt,
       {QStringLiteral("Checking for updates…"), QStringLiteral("Couldn't check. Check your connection.")},
       {}},
      {"same version", info("1.4.2", "1.4.2"),
       {QStringLiteral("Checking for updates…"), QStringLiteral("You're on the latest version (1.4.2).")},
       {}},
      {"running a newer one", info("1.5.0", "1.4.2"),
       {QStringLiteral("Checking for updates…"), QStringLiteral("You're on the latest version (1.5.0).")},
       {}},
      {"newer version", info("1.4.2", "1.5.0"), {QStringLiteral("Checking for updates…")}, {QStringLiteral("1.5.0")}},
  };
  for (const auto& c : cases) {
    recorder.snacks.clear();
    updatesRun.clear();
    // Set before the tap, because the scripted check returns this value as soon as it runs.
    checkResult = c.result;
    auto vm = make();
    vm->checkForUpdates();
    EXPECT_EQ(snackTexts(), c.snacks) << c.name;
    EXPECT_EQ(updatesRun, c.run) << c.name;
  }
  // The message is in the language of the tap.
  recorder.snacks.clear();
  ActiveLocale::instance().setLanguage("es");
  checkResult = info("1.4.2", "1.4.2");
  // The temporary model lives until the end of this statement, which is enough because the
  // scripted check answers without suspending.
  make()->checkForUpdates();
  EXPECT_EQ(snackTexts(), (QStringList{QStringLiteral("Buscando actualizaciones…"),
                                       QStringLiteral("Ya tienes la última versión (1.4.2).")}));
}

// ---- account

TEST_F(SettingsScreenTest, SignOutGoesToTheSignInPageAndAFailureStays) {
  auto vm = make();
  QSignalSpy navigation(vm.get(), &SettingsViewModel::navigationRequested);
  // A failed sign-out must keep the user on the page with an error message and request no
  // navigation.
  logoutResult = AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("Sin conexión."));
  vm->logout();
  EXPECT_EQ(logouts, 1);
  EXPECT_EQ(navigation.count(), 0);
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks.front().second, SnackBarController::Kind::error);
  EXPECT_FALSE(recorder.snacks.front().first.isEmpty());

  logoutResult = Success{};
  vm->logout();
  ASSERT_EQ(navigation.count(), 1);
  // The first front() is the first emission and the second its first argument, the route.
  EXPECT_EQ(navigation.front().front().toString(), QStringLiteral("/auth/login"));
}

}  // namespace
}  // namespace tarnek
