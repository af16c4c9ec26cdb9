/*
 * Tests the provider that looks for a newer version on first read and repeats the check daily, and
 * the flag that lets a user past a forced update. Time comes from a virtual scheduler, and the
 * first test holds each check open until it supplies the answer, so the state during a check can
 * be observed. Change subscriptions record what is published.
 */
#include "features/update/domain/app_update_provider.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <coroutine>

#include "core/async/manual_scheduler.h"
#include "update_harness.h"

namespace tarnek {
namespace {

using namespace std::chrono_literals;
using testing::updateInfo;

// A check the test answers by hand, one at a time.
struct ManualCheck {
  int calls = 0;
  std::optional<std::optional<UpdateInfo>> ready;
  std::coroutine_handle<> waiter;
  std::optional<UpdateInfo> answer;

  // Suspends the check every time and hands its handle to the test. When resumed, it returns
  // whatever answer finish has stored.
  struct Awaiter {
    ManualCheck* check;
    bool await_ready() const { return false; }
    // There is room for one handle, so a pending check has to be finished before another one
    // starts.
    void await_suspend(std::coroutine_handle<> h) { check->waiter = h; }
    std::optional<UpdateInfo> await_resume() { return check->answer; }
  };
  AppUpdateProvider::Check fn() {
    return [this]() -> QCoro::Task<std::optional<UpdateInfo>> {
      ++calls;
      co_return co_await Awaiter{this};
    };
  }
  void finish(std::optional<UpdateInfo> value) {
    // Stored before resuming, since the resumed check reads it straight away.
    answer = std::move(value);
    // The handle is cleared first: the resumed code may start a new check that stores its own, and
    // a second finish without a pending check then does nothing.
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

TEST(AppUpdateProviderTest, ChecksOnFirstReadAndAgainEveryDayKeepingTheLastResultMeanwhile) {
  ManualScheduler scheduler;
  ManualCheck check;
  AppUpdateProvider provider(check.fn(), scheduler);
  std::vector<std::optional<UpdateInfo>> seen;
  auto sub = provider.changes.subscribe([&seen](const std::optional<UpdateInfo>& v) { seen.push_back(v); });

  // Two days pass with no check, so the daily timer does not run until value() has been read once.
  scheduler.advance(48h);
  EXPECT_FALSE(provider.current());
  EXPECT_EQ(check.calls, 0) << "nothing but current() reads it: no check";

  // This first read starts the check and returns at once with no result, because the answer is
  // still pending.
  EXPECT_FALSE(provider.value());
  EXPECT_EQ(check.calls, 1);
  EXPECT_TRUE(provider.checking());
  check.finish(updateInfo("1.0.0", "1.5.0"));
  ASSERT_TRUE(provider.value());
  EXPECT_EQ(provider.value()->manifest.latestVersion, QStringLiteral("1.5.0"));
  ASSERT_TRUE(provider.current());
  EXPECT_EQ(provider.current()->manifest.latestVersion, QStringLiteral("1.5.0"));
  ASSERT_EQ(seen.size(), 1u);

  // Stops one millisecond short of the day to pin the interval: still one call here, two after the
  // next step.
  scheduler.advance(24h - 1ms);
  EXPECT_EQ(check.calls, 1);
  scheduler.advance(1ms);
  EXPECT_EQ(check.calls, 2) << "the daily re-check";
  ASSERT_TRUE(provider.value()) << "the previous result stays while the re-check runs";
  EXPECT_EQ(provider.value()->manifest.latestVersion, QStringLiteral("1.5.0"));

  check.finish(updateInfo("1.0.0", "1.6.0"));
  EXPECT_EQ(provider.value()->manifest.latestVersion, QStringLiteral("1.6.0"));

  // A failed check leaves no result until the next one.
  scheduler.advance(24h);
  EXPECT_EQ(check.calls, 3);
  check.finish(std::nullopt);
  EXPECT_FALSE(provider.value());
  // The three entries are 1.5.0, 1.6.0 and the empty result. Starting a check publishes nothing.
  EXPECT_EQ(seen.size(), 3u);
}

TEST(AppUpdateProviderTest, AThrowingCheckHoldsNoResultAndTheNextDayTriesAgain) {
  ManualScheduler scheduler;
  int calls = 0;
  AppUpdateProvider provider(
      [&calls]() -> QCoro::Task<std::optional<UpdateInfo>> {
        // Fails the first check and lets later ones answer.
        if (++calls == 1) throw std::runtime_error("package information unreadable");
        co_return updateInfo("1.0.0", "1.5.0");
      },
      scheduler);
  EXPECT_FALSE(provider.value());
  scheduler.runPending();
  EXPECT_FALSE(provider.value());
  // The exception must not stop the daily timer, or this second call would never come.
  scheduler.advance(24h);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(provider.value());
}

TEST(ForcedUpdateBypassTest, IsSetOnceAndNeverReset) {
  ForcedUpdateBypass bypass;
  int published = 0;
  auto sub = bypass.changes.subscribe([&published](bool) { ++published; });
  EXPECT_FALSE(bypass.value());
  bypass.set();
  bypass.set();
  EXPECT_TRUE(bypass.value());
  // The second set() changes nothing, so watchers are not told again.
  EXPECT_EQ(published, 1);
}

}  // namespace
}  // namespace tarnek
