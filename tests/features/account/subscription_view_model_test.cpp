/*
 * Checks the account page's subscription view model against a scripted repository, a virtual clock
 * and a fake app lifecycle. The subscription provider does the fetching and the retries, and the
 * view model watches it and turns its value into a state: loading, subscription, none or error.
 * Attaching starts the first fetch, and make() doesn't run the scheduler, so tests can see the
 * loading state and choose when the reply arrives. Logout and navigation are written to one event
 * list, which shows their order.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "features/subscription/presentation/subscription_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

class SubscriptionPage : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  std::unique_ptr<SubscriptionViewModel> make() {
    SubscriptionDeps deps;
    deps.subscription = value.get();
    deps.lifecycle = &lifecycle.changes;
    // Email and role are asked for through callbacks that read the fixture's current values, so a
    // test can change the user after make() and see the header follow.
    deps.email = [this] { return email; };
    deps.role = [this] { return role; };
    // The captured pointer lives in the closure and not in the coroutine frame. Nothing reads it
    // after the sleep, which matters when the view model is destroyed during those 300 ms.
    deps.logout = [this]() -> QCoro::Task<void> {
      events << "logout";
      co_await scheduler.sleep(Millis{300});
    };
    deps.openUrl = recorder.opener();
    deps.siteUrl = QStringLiteral("https://tarnekvpn.example");
    deps.siteDomain = QStringLiteral("tarnekvpn.example");
    auto vm = std::make_unique<SubscriptionViewModel>();
    QObject::connect(vm.get(), &SubscriptionViewModel::navigationRequested, [this](const QString& to) { events << to; });
    vm->attach(std::move(deps));
    return vm;
  }

  // The provider is built from the scheduler and the repository, so both must be declared before
  // it and are destroyed after it.
  ManualScheduler scheduler;
  FakeSubscriptionRepository repository{scheduler};
  std::unique_ptr<SubscriptionValue> value = makeSubscriptionProvider(scheduler, repository);
  AppLifecycle lifecycle;
  AccountRecorder recorder;
  QString email = QStringLiteral("ana@example.com");
  QString role = QStringLiteral("seller");
  QStringList events;
};

TEST_F(SubscriptionPage, ActiveSubscriptionCard) {
  repository.current.answers = {Success{testSubscription()}};
  repository.current.delay = Millis{100};
  auto vm = make();
  EXPECT_EQ(vm->state(), "loading");
  scheduler.advance(Millis{100});
  EXPECT_EQ(vm->state(), "subscription");
  EXPECT_EQ(vm->planTitle(), "Plan Recarga 12 GB");
  EXPECT_TRUE(vm->active());
  EXPECT_EQ(vm->statusText(), "Active");
  EXPECT_EQ(vm->statusColor(), "#43A047");
  QStringList rows;
  // Flattens each row to "label=value", so one comparison checks texts, values and order together.
  for (const auto& r : vm->rows()) rows << r.toMap()["label"].toString() + "=" + r.toMap()["value"].toString();
  EXPECT_EQ(rows, (QStringList{"Devices=3 max", "Speed=Unlimited", "Data=Unlimited data", "Expires=01 jul 2025"}));
  EXPECT_EQ(vm->avatarLetter(), "A");
  EXPECT_EQ(vm->roleText(), "seller");
}

struct PillCase {
  const char* status;
  const char* text;
  bool green;
};
void PrintTo(const PillCase& c, std::ostream* os) { *os << '"' << c.status << '"'; }

class StatusPill : public SubscriptionPage, public ::testing::WithParamInterface<PillCase> {};

// The status is matched without regard to letter case, and a match shows the fixed word "Active".
// Another status is shown just as it came, so an empty one gives an empty red pill.
TEST_P(StatusPill, ActiveInGreenOtherwiseTheRawStatusInRed) {
  repository.current.answers = {Success{testSubscription(QString::fromUtf8(GetParam().status))}};
  auto vm = make();
  scheduler.runPending();
  EXPECT_EQ(vm->statusText(), QString::fromUtf8(GetParam().text));
  EXPECT_EQ(vm->statusColor(), GetParam().green ? "#43A047" : "#E53935");
}

INSTANTIATE_TEST_SUITE_P(Statuses, StatusPill,
                         ::testing::Values(PillCase{"ACTIVE", "Active", true}, PillCase{"Active", "Active", true},
                                           PillCase{"", "", false}, PillCase{"past_due", "past_due", false}));

TEST_F(SubscriptionPage, NoSubscriptionCodesShowTheInvitation) {
  // These two codes mean that there is nothing to show, not that loading failed, so they lead to
  // the invitation and not to the error view.
  for (const char* code : {"NO_ACTIVE_SUBSCRIPTION", "NOT_FOUND"}) {
    repository.current.answers = {apiError(code)};
    auto vm = make();
    scheduler.runPending();
    EXPECT_EQ(vm->state(), "none") << code;
    EXPECT_EQ(vm->buyLabel(), "Buy GB at tarnekvpn.example");
    vm->openPricing();
  }
  // Both passes write to the same recorder, hence two equal addresses. The link is built from the
  // site address, the button text from the domain alone.
  EXPECT_EQ(recorder.opened, (QStringList{"https://tarnekvpn.example/pricing", "https://tarnekvpn.example/pricing"}));
}

TEST_F(SubscriptionPage, TransientFailuresRetryAt800And1600ThenTheFixedErrorText) {
  repository.current.answers = {apiError("NETWORK_ERROR")};
  auto vm = make();
  scheduler.runPending();
  EXPECT_EQ(repository.current.calls, 1);
  // The waits count from the failure before them: calls fall at 0, 800 and 2400 ms. One
  // millisecond short of each, nothing has happened yet, and the page stays in loading through all
  // the retries.
  scheduler.advance(Millis{799});
  EXPECT_EQ(repository.current.calls, 1);
  scheduler.advance(Millis{1});
  EXPECT_EQ(repository.current.calls, 2);
  scheduler.advance(Millis{1599});
  EXPECT_EQ(vm->state(), "loading");
  scheduler.advance(Millis{1});
  EXPECT_EQ(repository.current.calls, 3);
  EXPECT_EQ(vm->state(), "error");
  // The page replaces NETWORK_ERROR with its own code and text, so callers can't read the original
  // cause from error().
  EXPECT_EQ(vm->error()["code"].toString(), "SUBSCRIPTION_LOAD_FAILED");
  EXPECT_EQ(vm->error()["message"].toString(),
            "We couldn't load your subscription. Check your connection and try again.");
}

TEST_F(SubscriptionPage, AnUnreadableReplyShowsTheErrorAfterThreeCalls) {
  repository.current.answers = {apiError("INTERNAL_ERROR")};  // what the client makes of a missing member
  auto vm = make();
  // Goes well past the third call at 2400 ms, so a fourth one would be noticed.
  scheduler.advance(Millis{5000});
  EXPECT_EQ(repository.current.calls, 3);
  EXPECT_EQ(vm->state(), "error");
}

TEST_F(SubscriptionPage, AnotherCodeFailsAtOnce) {
  // This code isn't treated as passing trouble, so it gets one call where NETWORK_ERROR gets
  // three.
  repository.current.answers = {apiError("FORBIDDEN")};
  auto vm = make();
  scheduler.advance(Millis{5000});
  EXPECT_EQ(repository.current.calls, 1);
  EXPECT_EQ(vm->state(), "error");
}

// Refresh, retry, pull and resume: one new sequence each, the card stays meanwhile.
TEST_F(SubscriptionPage, EachRefetchStartsOneSequenceAndKeepsTheCard) {
  repository.current.answers = {Success{testSubscription()}};
  repository.current.delay = Millis{200};
  auto vm = make();
  scheduler.advance(Millis{200});
  ASSERT_EQ(vm->state(), "subscription");
  const std::vector<std::pair<const char*, std::function<void()>>> triggers = {
      {"refresh", [&] { vm->refresh(); }},
      {"pull", [&] { vm->pullToRefresh(); }},
      {"resume", [&] {
         // A resume is reported after a pause, as when the app comes back from the background. The
         // last trigger reports Inactive alone, which must not fetch.
         lifecycle.report(AppLifecycleState::Paused);
         lifecycle.report(AppLifecycleState::Resumed);
       }},
      {"inactive does nothing", [&] { lifecycle.report(AppLifecycleState::Inactive); }},
  };
  int calls = repository.current.calls;
  for (const auto& [name, trigger] : triggers) {
    trigger();
    // Halfway through the 200 ms fetch: the old card must still be there, not the loading state.
    scheduler.advance(Millis{100});
    EXPECT_EQ(vm->state(), "subscription") << name;
    scheduler.advance(Millis{100});
    // The count is compared with the one from the previous pass, so each trigger is judged alone;
    // two fetches for one trigger would fail here.
    const int expected = std::string(name) == "inactive does nothing" ? calls : calls + 1;
    EXPECT_EQ(repository.current.calls, expected) << name;
    calls = repository.current.calls;
  }
  EXPECT_FALSE(vm->refreshing());
}

TEST_F(SubscriptionPage, PullToRefreshEndsWhenTheNewValueArrives) {
  repository.current.answers = {Success{testSubscription()}};
  repository.current.delay = Millis{200};
  auto vm = make();
  scheduler.advance(Millis{200});
  vm->pullToRefresh();
  EXPECT_TRUE(vm->refreshing());
  // One millisecond before the reply the indicator must still turn; it ends with the new value and
  // not with a timer of its own.
  scheduler.advance(Millis{199});
  EXPECT_TRUE(vm->refreshing());
  scheduler.advance(Millis{1});
  EXPECT_FALSE(vm->refreshing());
}

TEST_F(SubscriptionPage, RetryKeepsTheErrorViewUntilTheAnswer) {
  repository.current.answers = {apiError("FORBIDDEN"), Success{testSubscription()}};
  repository.current.delay = Millis{100};
  auto vm = make();
  scheduler.advance(Millis{100});
  ASSERT_EQ(vm->state(), "error");
  vm->refresh();
  scheduler.advance(Millis{50});
  // A refetch doesn't fall back to loading when there was no earlier value either: the error stays
  // up until the answer replaces it at 100 ms.
  EXPECT_EQ(vm->state(), "error");
  scheduler.advance(Millis{50});
  EXPECT_EQ(vm->state(), "subscription");
}

TEST_F(SubscriptionPage, HeaderWithoutAUser) {
  email.clear();
  role.clear();
  auto vm = make();
  // Without an email the letter falls back to U, and without a role the text falls back to "user".
  EXPECT_EQ(vm->avatarLetter(), "U");
  EXPECT_EQ(vm->roleText(), "user");
  email = QStringLiteral("émile@example.com");
  EXPECT_EQ(vm->avatarLetter(), "É");
  email = QString::fromUtf8("\xF0\x9D\x90\x80x@example.com");  // a letter outside the BMP
  // Such a letter takes two UTF-16 units in a QString. Taking just the first unit would leave half
  // a surrogate pair, which can't be displayed.
  EXPECT_EQ(vm->avatarLetter().size(), 2);
}

TEST_F(SubscriptionPage, MenuEntriesInOrder) {
  auto vm = make();
  QStringList entries;
  // The scheduler isn't moved here, so the menu has to be complete without waiting for the
  // subscription.
  for (const auto& e : vm->menu()) entries << e.toMap()["title"].toString() + " " + e.toMap()["location"].toString();
  EXPECT_EQ(entries, (QStringList{"Redeem voucher /redeem", "Devices /account/devices", "Data usage /account/bandwidth"}));
}

TEST_F(SubscriptionPage, LogoutThenTheSignInPage) {
  auto vm = make();
  vm->logout();
  scheduler.advance(Millis{300});
  // The sign-in page must come after the logout entry; the logout itself takes 300 ms.
  EXPECT_EQ(events, (QStringList{"logout", "/auth/login"}));
}

TEST_F(SubscriptionPage, DestroyedWhileLogoutRunsNavigatesNowhere) {
  auto vm = make();
  vm->logout();
  vm.reset();
  scheduler.advance(Millis{300});
  // The logout had already begun and isn't undone by closing the page; only the navigation that
  // would follow it is dropped.
  EXPECT_EQ(events, (QStringList{"logout"}));
}

TEST_F(SubscriptionPage, DestroyedWhileTheFetchRunsAndNoWatcherLeft) {
  repository.current.answers = {Success{testSubscription()}};
  repository.current.delay = Millis{200};
  auto vm = make();
  EXPECT_TRUE(value->isWatched());
  vm.reset();
  // The view model was the sole watcher and has to let go when destroyed. The fetch it caused is
  // still running at this point.
  EXPECT_FALSE(value->isWatched());
  // Lets the reply arrive with nobody watching, so the next check covers a result that comes too
  // late and not one that never came.
  scheduler.advance(Millis{200});
  EXPECT_FALSE(value->snapshot().value);  // a late result of a discarded value is dropped
}

}  // namespace
}  // namespace tarnek
