/*
 * Drives the device page's provider and view model without a network or a real clock. Each test
 * scripts the answers of a fake repository, moves a manual scheduler forward and then reads the
 * fetch count, the page state and the recorded messages. The view model reaches the repository
 * through the provider for the list and through a callback for removals. Because time is virtual,
 * work runs when a test calls runPending or advance, so those calls mark the points where state
 * may change.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "features/devices/presentation/devices_provider.h"
#include "features/devices/presentation/devices_view_model.h"
#include "support/payments_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

// The device page over a scripted repository, virtual time and a lifecycle stream.
class DevicesPage : public ::testing::Test {
 protected:
  // The language lives in a process-wide singleton, so it is set before the English texts are
  // compared and put back to "es" afterwards, even when a test switches it midway.
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // Hands out pointers to the fixture's own fields, so a provider built from this must not outlive
  // the fixture. The last settled value goes through a lambda, which reads the field at the moment
  // of the call and therefore sees later changes.
  DevicesProviderDeps providerDeps() {
    return DevicesProviderDeps{&scheduler, &repository, &settled, [this] { return lastSettled; }};
  }
  // The final runPending starts the first fetch. With no delay scripted its answer is in too, so a
  // test can read cards straight away; with a delay the test must advance first.
  std::unique_ptr<DevicesViewModel> make() {
    DevicesDeps deps;
    deps.devices = &provider;
    deps.scheduler = &scheduler;
    deps.lifecycle = &lifecycle;
    deps.removeDevice = [this](QString id) { return repository.removeDevice(id); };
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<DevicesViewModel>();
    vm->attach(std::move(deps));
    scheduler.runPending();
    return vm;
  }
  // Publishes a settled change the way the connection providers do.
  void settle(bool connected) {
    // Stored before publishing, so a subscriber that asks for the last settled value while
    // handling the event reads the new one.
    lastSettled = connected;
    settled.publish(connected);
  }

  ManualScheduler scheduler;
  FakeDeviceRepository repository{scheduler};
  Broadcast<bool> settled;
  std::optional<bool> lastSettled;
  Broadcast<AppLifecycleState> lifecycle;
  // Must stay below the fields providerDeps uses: members are built in declaration order and
  // destroyed in reverse, so the provider is made last of that group and goes before them.
  DevicesProvider provider{providerDeps()};
  AccountRecorder recorder;
};

// In the first row device "a" is connected although the connection settled as disconnected, so the
// list is asked for again 2000 ms later and "b" replaces "a". Changing either condition leaves one
// fetch and "a".
TEST_F(DevicesPage, SecondFetchOnlyWhenSettledDisconnectedAndAnyDeviceStillConnected) {
  struct Case {
    const char* name;
    // An empty value means that nothing has settled yet, which must not be treated like false.
    std::optional<bool> settled;
    bool firstHasConnected;
    int fetches;
  } cases[] = {
      {"settled disconnected, one connected", false, true, 2},
      {"settled disconnected, none connected", false, false, 1},
      {"settled connected", true, true, 1},
      {"never settled", std::nullopt, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one repository, so the counter starts again at zero for each of them.
    repository.list.calls = 0;
    repository.list.answers = {Success{std::vector<DeviceDto>{testDevice("a", c.firstHasConnected, "Madrid 1")}},
                               Success{std::vector<DeviceDto>{testDevice("b")}}};
    lastSettled = c.settled;
    // A new provider per row keeps the previous row's list and wait out of this one. The settled
    // value is set first because it decides whether a second fetch follows.
    DevicesProvider devices(providerDeps());
    Subscription watch = devices.watch([](const auto&) {});
    scheduler.runPending();
    EXPECT_EQ(repository.list.calls, 1);
    // 1999 ms and then 1 ms pin the wait to exactly 2000 ms from both sides.
    scheduler.advance(Millis(1999));
    EXPECT_EQ(repository.list.calls, 1);
    EXPECT_EQ(devices.snapshot().loading, c.fetches == 2) << "the wait shows as loading";
    scheduler.advance(Millis(1));
    EXPECT_EQ(repository.list.calls, c.fetches);
    ASSERT_TRUE(devices.snapshot().value.has_value());
    EXPECT_EQ(devices.snapshot().value->front().id, c.fetches == 2 ? "b" : "a") << "the second answer wins";
  }
}

TEST_F(DevicesPage, ASettledChangeShowsTheSpinnerWhileARefreshKeepsTheList) {
  repository.list.answers = {Success{std::vector<DeviceDto>{testDevice("a")}}};
  // The delay opens a gap between request and answer in which the intermediate state can be read.
  repository.list.delay = Millis(300);
  auto vm = make();
  scheduler.advance(Millis(300));
  ASSERT_EQ(vm->state(), "list");

  vm->refresh();
  scheduler.runPending();
  EXPECT_EQ(vm->state(), "list") << "the page's own refresh keeps the list";
  // Lets the refresh finish first, so the loading state below can come from the settled change
  // alone.
  scheduler.advance(Millis(300));

  settle(true);
  scheduler.runPending();
  EXPECT_EQ(vm->state(), "loading") << "a settled change starts from scratch";
  scheduler.advance(Millis(300));
  EXPECT_EQ(vm->state(), "list");
}

// Follows one view model through a mixed list, a language switch, an empty list and a failure.
// Platform names are matched to icons, and a connected device without a server name keeps its
// connected flag but gets an empty line.
TEST_F(DevicesPage, CardsTextsAndStates) {
  DeviceDto phone = testDevice("p", true, "Madrid 1");
  phone.platform = "android";
  phone.name = "Teléfono";
  DeviceDto bare = testDevice("q", true);  // connected without a server name
  DeviceDto mac = testDevice("m");
  mac.platform = "macOS";
  repository.list.answers = {Success{std::vector<DeviceDto>{phone, bare, mac}}};
  auto vm = make();
  const QVariantList cards = vm->devices();
  ASSERT_EQ(cards.size(), 3);
  const QVariantMap first = cards[0].toMap();
  EXPECT_EQ(first["icon"], "phone_android");
  EXPECT_EQ(first["platformName"], "Android");
  EXPECT_EQ(first["serverLine"], "Connected to Madrid 1");
  EXPECT_TRUE(first["connected"].toBool());
  EXPECT_EQ(cards[1].toMap()["serverLine"], "");
  EXPECT_TRUE(cards[1].toMap()["connected"].toBool());
  EXPECT_EQ(cards[2].toMap()["icon"], "laptop_mac");
  EXPECT_FALSE(cards[2].toMap()["connected"].toBool());

  // No fetch happens between the switch and the next read: the card texts are built for the
  // current language when devices() is called.
  ActiveLocale::instance().setLanguage("es");
  EXPECT_EQ(vm->devices()[0].toMap()["serverLine"], "Conectado a Madrid 1");
  vm->askRemoval("p");
  EXPECT_EQ(vm->removal()["text"].toString(), QString::fromUtf8("¿Eliminar \"Teléfono\"? Si está conectado, se desconectará."));

  repository.list.answers = {Success{std::vector<DeviceDto>{}}};
  vm->refresh();
  scheduler.runPending();
  EXPECT_EQ(vm->state(), "empty");
  // No time is advanced here, so this error reaches the page without the waits that a network
  // error goes through.
  repository.list.answers = {Failure{apiError("FORBIDDEN")}};
  vm->refresh();
  scheduler.runPending();
  EXPECT_EQ(vm->state(), "error");
  EXPECT_EQ(vm->error()["code"], "FORBIDDEN");
}

// The first call happens in make(), the second 800 ms later and the third 1600 ms after that, 2400
// ms in total. The error shows once the third call has failed too.
TEST_F(DevicesPage, TransientFailuresAreRetriedThreeTimesAtMost) {
  repository.list.answers = {Failure{apiError("NETWORK_ERROR")}};
  auto vm = make();
  scheduler.advance(Millis(800 + 1600));
  EXPECT_EQ(repository.list.calls, 3);
  EXPECT_EQ(vm->state(), "error");
  EXPECT_EQ(vm->error()["code"], "NETWORK_ERROR");
}

TEST_F(DevicesPage, RefreshesEveryTenSecondsOnlyWhileResumed) {
  auto vm = make();
  ASSERT_EQ(repository.list.calls, 1);
  // One fetch at the start plus those at 10, 20 and 30 s make four.
  scheduler.advance(Millis(30000));
  EXPECT_EQ(repository.list.calls, 4);

  for (AppLifecycleState away : {AppLifecycleState::Inactive, AppLifecycleState::Hidden, AppLifecycleState::Paused}) {
    SCOPED_TRACE(static_cast<int>(away));
    const int before = repository.list.calls;
    lifecycle.publish(away);
    // Sixty seconds would hold six periodic refreshes if the timer kept running.
    scheduler.advance(Millis(60000));
    EXPECT_EQ(repository.list.calls, before) << "nothing while away";
    lifecycle.publish(AppLifecycleState::Resumed);
    scheduler.runPending();
    EXPECT_EQ(repository.list.calls, before + 1) << "a resume fetches at once";
    // The ten seconds count from the resume, not from the rhythm before the pause.
    scheduler.advance(Millis(9999));
    EXPECT_EQ(repository.list.calls, before + 1);
    scheduler.advance(Millis(1));
    EXPECT_EQ(repository.list.calls, before + 2) << "then every 10 s again";
  }

  const int before = repository.list.calls;
  // The provider belongs to the fixture and lives on, so this shows that the periodic timer goes
  // away with the view model.
  vm.reset();
  scheduler.advance(Millis(60000));
  EXPECT_EQ(repository.list.calls, before) << "none after the page is gone";
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(DevicesPage, ADaySoakKeepsTimersAndSubscriptionsFlat) {
  auto vm = make();
  // The baseline is taken after one periodic refresh, when the timers have reached their steady
  // state.
  scheduler.advance(Millis(10000));
  const std::size_t timers = scheduler.pendingTimers();
  const std::size_t lifecycleSubscribers = lifecycle.subscriberCount();
  // Each round is 10 minutes paused and 50 minutes resumed, so 24 rounds make a day. A timer or
  // subscription left behind by a pause or resume would add up here.
  for (int hour = 0; hour < 24; ++hour) {
    lifecycle.publish(AppLifecycleState::Paused);
    scheduler.advance(Millis(600000));
    lifecycle.publish(AppLifecycleState::Resumed);
    scheduler.advance(Millis(3000000));
  }
  EXPECT_EQ(scheduler.pendingTimers(), timers);
  EXPECT_EQ(lifecycle.subscriberCount(), lifecycleSubscribers);
  EXPECT_EQ(settled.subscriberCount(), 1u);
  EXPECT_EQ(vm->state().toStdString(), "empty");
}

TEST_F(DevicesPage, RemovalConfirmedCancelledFailedOrAfterThePageWent) {
  repository.list.answers = {Success{std::vector<DeviceDto>{testDevice("a"), testDevice("b")}}};
  auto vm = make();
  // Later counts are compared with this baseline, since make() has already fetched.
  const int fetches = repository.list.calls;

  vm->askRemoval("a");
  vm->answerRemoval(false);  // Cancel, Escape or a click outside
  scheduler.runPending();
  EXPECT_TRUE(repository.removed.isEmpty());

  vm->askRemoval("a");
  vm->answerRemoval(true);
  scheduler.runPending();
  EXPECT_EQ(repository.removed, QStringList{"a"});
  EXPECT_EQ(repository.list.calls, fetches + 1) << "the list is fetched again";
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks[0].first, "Device removed");
  EXPECT_EQ(recorder.snacks[0].second, SnackBarController::Kind::success);

  vm->answerRemoval(true);  // a second answer without a new question removes nothing
  scheduler.runPending();
  EXPECT_EQ(repository.removed.size(), 1);

  // The refused removal adds an error message but no fetch, so the list stays as it was.
  repository.removal.answers = {Failure{apiError("DEVICE_NOT_FOUND")}};
  vm->askRemoval("b");
  vm->answerRemoval(true);
  scheduler.runPending();
  EXPECT_EQ(repository.list.calls, fetches + 1) << "a failure keeps the list";
  ASSERT_EQ(recorder.snacks.size(), 2u);
  EXPECT_EQ(recorder.snacks[1].second, SnackBarController::Kind::error);
  EXPECT_EQ(vm->state(), "list");

  // Gone while the removal is on its way: the reply is ignored.
  repository.removal.answers = {Result<void>(Success<void>{})};
  // The reply is due 500 ms after the request, which leaves room to destroy the view model in
  // between. The message count must stay at the two from before.
  repository.removal.delay = Millis(500);
  vm->askRemoval("b");
  vm->answerRemoval(true);
  vm.reset();
  scheduler.advance(Millis(500));
  EXPECT_EQ(recorder.snacks.size(), 2u);
}

}  // namespace
}  // namespace tarnek
