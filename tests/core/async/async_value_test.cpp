/*
 * Checks a value that is fetched when first watched, stays visible during a refresh and after an
 * error, and is discarded once nobody watches. The source answers on virtual time with a number
 * that tells which fetch produced it, so overlapping fetches can be made to finish out of order.
 */
#include <gtest/gtest.h>

#include "core/async/async_value.h"
#include "core/async/manual_scheduler.h"

using namespace tarnek;

namespace {
struct Source {
  ManualScheduler& scheduler;
  int calls = 0;
  std::vector<Millis> delays;  // per call; last repeats
  bool failNext = false;
  QCoro::Task<int> fetch() {
    // The number, delay and failure flag are settled before the sleep, so a later call cannot
    // change the answer of one that is still waiting.
    const int n = ++calls;
    // With two delays, the third call takes index min(2, 1) = 1, the last entry.
    const Millis d = delays.empty() ? Millis(10) : delays[std::min<std::size_t>(n - 1, delays.size() - 1)];
    // Reading the flag also clears it, so a single fetch fails.
    const bool fail = std::exchange(failNext, false);
    co_await scheduler.sleep(d);
    if (fail) throw AppError("NETWORK_ERROR", "x");
    co_return n * 100;
  }
};
}  // namespace

TEST(AsyncValue, WatchFetchesRefreshKeepsTheLastValueAndErrorsShow) {
  ManualScheduler scheduler;
  Source source{scheduler};
  AsyncValue<int> data([&] { return source.fetch(); });
  std::vector<AsyncValue<int>::Snapshot> seen;
  EXPECT_EQ(source.calls, 0) << "nothing fetched until watched";
  auto sub = data.watch([&](const auto& s) { seen.push_back(s); });
  scheduler.advance(Millis(10));
  EXPECT_EQ(data.snapshot().value, 100);
  EXPECT_FALSE(data.snapshot().loading);

  data.refresh();
  EXPECT_TRUE(data.snapshot().loading);
  EXPECT_EQ(data.snapshot().value, 100) << "the last value stays on show";
  source.failNext = false;
  scheduler.advance(Millis(10));
  EXPECT_EQ(data.snapshot().value, 200);

  source.failNext = true;
  data.refresh();
  scheduler.advance(Millis(10));
  EXPECT_EQ(data.snapshot().error->code(), "NETWORK_ERROR");
  EXPECT_EQ(data.snapshot().value, 200);
}

TEST(AsyncValue, StaleResultsAreDroppedAndUnwatchedDataIsDiscarded) {
  ManualScheduler scheduler;
  Source source{scheduler, 0, {Millis(100), Millis(10)}};
  AsyncValue<int> data([&] { return source.fetch(); });
  auto sub = data.watch([](const auto&) {});
  // The first fetch is due at 100 ms and this one at 10 ms, so 200 arrives before 100.
  data.refresh();  // second fetch answers first
  scheduler.advance(Millis(10));
  EXPECT_EQ(data.snapshot().value, 200);
  scheduler.advance(Millis(100));
  EXPECT_EQ(data.snapshot().value, 200) << "the older fetch's late answer is dropped";

  sub.reset();
  EXPECT_FALSE(data.isWatched());
  EXPECT_FALSE(data.snapshot().value) << "discarded when nobody watches";
  auto again = data.watch([](const auto&) {});
  EXPECT_TRUE(data.snapshot().loading);
  scheduler.advance(Millis(10));
  EXPECT_EQ(source.calls, 3) << "watched anew: fetched again";
}
