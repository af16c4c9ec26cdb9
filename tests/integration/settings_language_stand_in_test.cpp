#include <gtest/gtest.h>

#include <QTest>

#include "app/settings_wiring.h"
#include "core/di/settings_notifiers.h"
#include "core/l10n/active_locale.h"
#include "features/settings/data/language_sync.h"
#include "features/settings/presentation/settings_view_model.h"
#include "integration/stand_in_fixture.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

// The language sync against the stand-in: what goes on the wire and what the stand-in keeps.
class LanguageSyncStandIn : public StandInTest {
 protected:
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }
  SyncEmailLanguage sync() {
    return syncEmailLanguageProvider([this]() -> ApiClient& { return *api; });
  }
  QString storedLanguage() {
    const json::Json* user = service.state().user(QStringLiteral("usr_demo"));
    return user && user->contains("language") ? QString::fromStdString((*user)["language"].get<std::string>()) : QString();
  }
};

TEST_F(LanguageSyncStandIn, SendsOneMemberBodyAndTheStandInStoresIt) {
  signInAs(QStringLiteral("usr_demo"));
  testing::waitFor(sync()(QStringLiteral("en")));
  EXPECT_EQ(onlyBody("PUT", QStringLiteral("/users/me/language")), QByteArray(R"({"language":"en"})"));
  EXPECT_EQ(storedLanguage(), QStringLiteral("en"));
  // The user record the client reads is unchanged by it.
  EXPECT_FALSE(service.state().userRecord(QStringLiteral("usr_demo"))->contains("language"));
}

TEST_F(LanguageSyncStandIn, RefusalsAndFailuresEndNormally) {
  signInAs(QStringLiteral("usr_demo"));
  testing::waitFor(sync()(QStringLiteral("fr")));  // 422 from the stand-in
  EXPECT_EQ(storedLanguage(), QString());
  service.script("PUT", QStringLiteral("/users/me/language"), dev::DevResponse::error(500, "INTERNAL_ERROR", "boom"), -1);
  testing::waitFor(sync()(QStringLiteral("en")));  // a server that keeps failing
  EXPECT_EQ(storedLanguage(), QString());
  EXPECT_GE(service.requestsTo("PUT", QStringLiteral("/users/me/language")).size(), 2u);
}

TEST_F(LanguageSyncStandIn, StandInAnswersValidationErrorForAnythingButSpanishOrEnglish) {
  signInAs(QStringLiteral("usr_demo"));
  for (const char* body : {R"({"language":"fr"})", R"({"language":"EN"})", R"({"language":1})", R"({})"}) {
    json::Json data = *json::parse(QByteArray(body));
    const auto answer =
        testing::waitFor(api->put(QStringLiteral("/users/me/language"), std::move(data), [](const json::Json& j) { return j; }));
    ASSERT_TRUE(answer.isFailure()) << body;
    EXPECT_EQ(answer.error().code(), QStringLiteral("VALIDATION_ERROR")) << body;
  }
  EXPECT_EQ(storedLanguage(), QString());
}

// Runs `task` and sets `done` once it has ended.
QCoro::Task<void> markEnd(QCoro::Task<void> task, std::shared_ptr<bool> done) {
  co_await std::move(task);
  *done = true;
}

TEST_F(LanguageSyncStandIn, TextsSwitchAtOnceWhileTheStandInNeverAnswers) {
  // A short wait for the answer, so the unanswered request ends before the test does.
  http::TransportLimits limits;
  limits.receive = Millis(500);
  useLimits(limits);
  signInAs(QStringLiteral("usr_demo"));
  service.script("PUT", QStringLiteral("/users/me/language"), dev::DevResponse::noAnswer(), -1);
  ActiveLocale::instance().setLanguage("es");
  LocaleNotifier locale(settings);
  ThemeModeNotifier theme(settings);
  const auto follow = app::followStoredLookAndLanguage(settings, locale, theme);
  SettingsViewModel vm;
  SettingsDeps deps;
  deps.locale = &locale;
  deps.theme = &theme;
  auto synced = std::make_shared<bool>(false);
  deps.syncLanguage = [inner = sync(), synced](QString code) { return markEnd(inner(std::move(code)), synced); };
  vm.attach(std::move(deps));

  vm.chooseLanguage(QStringLiteral("en"));
  EXPECT_EQ(ActiveLocale::instance().language(), QStringLiteral("en"));
  EXPECT_EQ(vm.texts().value("title").toString(), QStringLiteral("Settings"));
  // The request did leave; its answer never comes.
  const bool sent = QTest::qWaitFor([&] { return !service.requestsTo("PUT", QStringLiteral("/users/me/language")).empty(); }, 10000);
  EXPECT_TRUE(sent);
  EXPECT_EQ(vm.languageName(), QStringLiteral("English"));
  EXPECT_FALSE(*synced);

  // Once the stand-in answers again, the retry after the time-out stores the choice.
  service.clearScripts();
  EXPECT_TRUE(QTest::qWaitFor([&] { return *synced; }, scaledMs(10000)));
  EXPECT_EQ(storedLanguage(), QStringLiteral("en"));
}

}  // namespace
}  // namespace tarnek
