#pragma once

#include <functional>
#include <memory>

#include "core/async/async_value.h"
#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "features/bandwidth/domain/bandwidth_repository.h"

namespace tarnek {

// The account's data usage while a screen watches it: fetched with retries, again 60 s after
// each fetch began and at once whenever the tunnel settles.
class BandwidthUsageProvider {
 public:
  static constexpr Millis kRefreshInterval{60000};
  using Value = AsyncValue<BandwidthUsageDto>;

  BandwidthUsageProvider(Scheduler& scheduler, BandwidthRepository& repository, Broadcast<bool>& settled);
  ~BandwidthUsageProvider();
  BandwidthUsageProvider(const BandwidthUsageProvider&) = delete;
  BandwidthUsageProvider& operator=(const BandwidthUsageProvider&) = delete;

  const Value::Snapshot& snapshot() const { return value_.snapshot(); }
  [[nodiscard]] Subscription watch(std::function<void(const Value::Snapshot&)> onChange);
  void refresh() { value_.refresh(); }

 private:
  QCoro::Task<BandwidthUsageDto> compute();
  static QCoro::Task<BandwidthUsageDto> fetchUsage(Scheduler& scheduler, BandwidthRepository& repository,
                                                   std::shared_ptr<const bool> alive);

  Scheduler& scheduler_;
  BandwidthRepository& repository_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TimerHandle timer_;
  int watchers_ = 0;
  Value value_;
  Subscription settled_;
};

}  // namespace tarnek
