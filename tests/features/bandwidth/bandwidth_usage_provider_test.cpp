#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "features/bandwidth/presentation/bandwidth_usage_provider.h"

using namespace tarnek;

namespace {

// Fails with a retryable error a given number of times, then answers.
class FlakyBandwidthRepository final : public BandwidthRepository {
 public:
  QCoro::Task<Result<BandwidthUsageDto>> getUsage() override {
    ++calls;
    if (failures-- > 0) co_return Failure{AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("offline"))};
    BandwidthUsageDto usage;
    usage.bytesUsed = 42;
    co_return Success{usage};
  }
  int calls = 0;
  int failures = 0;
};

struct ProviderFixture : ::testing::Test {
  ManualScheduler scheduler;
  FlakyBandwidthRepository repository;
  Broadcast<bool> settled;
};

}  // namespace

TEST_F(ProviderFixture, RetriesThenShowsTheUsage) {
  repository.failures = 2;
  BandwidthUsageProvider provider(scheduler, repository, settled);
  auto watch = provider.watch([](const auto&) {});
  scheduler.advance(Millis(2400));
  EXPECT_EQ(repository.calls, 3);
  ASSERT_TRUE(provider.snapshot().value);
  EXPECT_EQ(provider.snapshot().value->bytesUsed, 42);
}

// Dropped between two attempts (the watcher first, or the provider with its watch still held):
// the pending retry never reaches the freed provider, and nothing is fetched for it.
TEST_F(ProviderFixture, DroppedDuringARetryFetchesNoMore) {
  for (const bool unwatchFirst : {true, false}) {
    repository.calls = 0;
    repository.failures = 5;
    std::vector<bool> loading;
    Subscription watch;
    {
      BandwidthUsageProvider provider(scheduler, repository, settled);
      watch = provider.watch([&](const BandwidthUsageProvider::Value::Snapshot& s) { loading.push_back(s.loading); });
      scheduler.advance(Millis(100));
      ASSERT_EQ(repository.calls, 1);
      if (unwatchFirst) watch.reset();
    }
    const size_t seen = loading.size();
    scheduler.advance(Millis(10'000));
    EXPECT_EQ(repository.calls, 1) << (unwatchFirst ? "unwatched first" : "watch held");
    EXPECT_EQ(loading.size(), seen);
    watch.reset();
  }
}
