#include "features/bandwidth/presentation/bandwidth_usage_provider.h"

#include "core/network/resilient_fetch.h"

namespace tarnek {

namespace {

QCoro::Task<Result<BandwidthUsageDto>> noLongerWatched() {
  co_return Failure{AppError(QStringLiteral("CANCELLED"), QStringLiteral("The usage is no longer watched."))};
}

}  // namespace

BandwidthUsageProvider::BandwidthUsageProvider(Scheduler& scheduler, BandwidthRepository& repository,
                                               Broadcast<bool>& settled)
    : scheduler_(scheduler), repository_(repository), value_([this] { return compute(); }) {
  settled_ = settled.subscribe([this](bool) { value_.refresh(); });
}

BandwidthUsageProvider::~BandwidthUsageProvider() { *alive_ = false; }

QCoro::Task<BandwidthUsageDto> BandwidthUsageProvider::compute() {
  timer_ = scheduler_.singleShot(kRefreshInterval, [this] { value_.refresh(); });
  return fetchUsage(scheduler_, repository_, alive_);
}

// A retry may come after the provider is gone: the fetch holds only what it needs and stops
// once the provider's token says so (the value it would have fed is gone too).
QCoro::Task<BandwidthUsageDto> BandwidthUsageProvider::fetchUsage(Scheduler& scheduler, BandwidthRepository& repository,
                                                                  std::shared_ptr<const bool> alive) {
  std::function<QCoro::Task<Result<BandwidthUsageDto>>()> call = [&repository, alive] {
    return *alive ? repository.getUsage() : noLongerWatched();
  };
  BandwidthUsageDto usage = co_await fetchResilient<BandwidthUsageDto>(scheduler, call);
  co_return usage;
}

Subscription BandwidthUsageProvider::watch(std::function<void(const Value::Snapshot&)> onChange) {
  ++watchers_;
  auto inner = std::make_shared<Subscription>(value_.watch(std::move(onChange)));
  return Subscription([this, inner, alive = alive_] {
    inner->reset();
    if (*alive && --watchers_ == 0) timer_.cancel();
  });
}

}  // namespace tarnek
