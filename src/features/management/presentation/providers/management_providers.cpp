/*
 * Fetches management data on demand and shares it between screens as watchable values. A failed
 * repository result is thrown inside the fetch coroutine, which is how it becomes the value's
 * error. Details are cached by id, while the search text lasts only as long as it is watched.
 */
#include "features/management/presentation/providers/management_providers.h"

namespace tarnek {

void WatchedText::set(const QString& value) {
  if (value == value_) return;
  value_ = value;
  changes_.publish(value_);
}

Subscription WatchedText::watch(std::function<void(const QString&)> onChange) {
  auto inner = std::make_shared<Subscription>(changes_.subscribe(std::move(onChange)));
  ++*watchers_;
  std::weak_ptr<int> weak = watchers_;
  return Subscription([this, weak, inner] {
    inner->reset();
    // The count dies with this object, so a failed lock means `this` must not be touched.
    auto count = weak.lock();
    if (count && --*count == 0) value_.clear();
  });
}

ManagementProviders::ManagementProviders(ManagementRepository& repository)
    : repository_(repository),
      overview_(std::make_unique<ManagementOverviewValue>([&repository]() -> QCoro::Task<ManagementOverviewDto> {
        auto result = co_await repository.getOverview();
        if (result.isFailure()) throw result.error();
        co_return result.value();
      })) {}

ManagementProviders::~ManagementProviders() = default;

ClientDetailValue& ManagementProviders::clientDetail(const QString& id) {
  auto it = details_.find(id);
  if (it != details_.end()) return *it->second.value;
  Member member;
  ManagementRepository* repository = &repository_;
  member.value = std::make_unique<ClientDetailValue>([repository, id]() -> QCoro::Task<ManagedClientDto> {
    auto result = co_await repository->getClient(id);
    if (result.isFailure()) throw result.error();
    co_return result.value();
  });
  // This empty watcher keeps the detail from being discarded when the last screen leaves it;
  // dropping the map entry releases both.
  member.keepAlive = member.value->watch([](const ClientDetailValue::Snapshot&) {});
  return *details_.emplace(id, std::move(member)).first->second.value;
}

void ManagementProviders::invalidateClientDetail(const QString& id) {
  auto it = details_.find(id);
  if (it != details_.end()) it->second.value->refresh();
}

void ManagementProviders::resetSession() { details_.clear(); }

}  // namespace tarnek
