#include "features/bandwidth/presentation/bandwidth_usage_provider.h"

#include "core/network/resilient_fetch.h"

namespace tarnek {

BandwidthUsageProvider::BandwidthUsageProvider(Scheduler& scheduler, BandwidthRepository& repository,
                                               Broadcast<bool>& settled)
    : scheduler_(scheduler), repository_(repository), value_([this] { return compute(); }) {
  settled_ = settled.subscribe([this](bool) { value_.refresh(); });
}

QCoro::Task<BandwidthUsageDto> BandwidthUsageProvider::compute() {
  timer_ = scheduler_.singleShot(kRefreshInterval, [this] { value_.refresh(); });
  std::function<QCoro::Task<Result<BandwidthUsageDto>>()> call = [this] { return repository_.getUsage(); };
  BandwidthUsageDto usage = co_await fetchResilient<BandwidthUsageDto>(scheduler_, call);
  co_return usage;
}

Subscription BandwidthUsageProvider::watch(std::function<void(const Value::Snapshot&)> onChange) {
  ++watchers_;
  auto inner = std::make_shared<Subscription>(value_.watch(std::move(onChange)));
  return Subscription([this, inner] {
    inner->reset();
    if (--watchers_ == 0) timer_.cancel();
  });
}

}  // namespace tarnek
