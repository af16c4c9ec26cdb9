/*
 * Builds the fetches behind the subscription and plans values. For the subscription, the two codes
 * that mean none become a successful empty optional before the retry helper gets the result, while
 * other failures pass through to it. Plans are asked for once, without that helper.
 */
#include "features/subscription/presentation/subscription_providers.h"

#include "core/network/resilient_fetch.h"

namespace tarnek {
namespace {

QCoro::Task<Result<std::optional<SubscriptionDto>>> currentOrNone(SubscriptionRepository& repository) {
  Result<SubscriptionDto> current = co_await repository.getCurrent();
  if (current.isSuccess()) co_return Success{std::optional<SubscriptionDto>(current.value())};
  const QString& code = current.error().code();
  if (code == QLatin1String("NO_ACTIVE_SUBSCRIPTION") || code == QLatin1String("NOT_FOUND")) {
    co_return Success{std::optional<SubscriptionDto>()};
  }
  co_return Failure{current.error()};
}

QCoro::Task<std::optional<SubscriptionDto>> fetchSubscription(Scheduler& scheduler, SubscriptionRepository& repository) {
  std::function<QCoro::Task<Result<std::optional<SubscriptionDto>>>()> step = [&repository] {
    return currentOrNone(repository);
  };
  std::optional<SubscriptionDto> value = co_await fetchResilient<std::optional<SubscriptionDto>>(scheduler, step);
  co_return value;
}

QCoro::Task<QVector<PlanDto>> fetchPlans(SubscriptionRepository& repository) {
  Result<QVector<PlanDto>> plans = co_await repository.getPlans();
  // The task's type has no room for an error, so a failure leaves as an exception.
  if (plans.isFailure()) throw plans.error();
  co_return plans.value();
}

}  // namespace

std::unique_ptr<SubscriptionValue> makeSubscriptionProvider(Scheduler& scheduler, SubscriptionRepository& repository) {
  // Both references must outlive the returned value, whose fetch function uses them on every run.
  return std::make_unique<SubscriptionValue>(
      [&scheduler, &repository] { return fetchSubscription(scheduler, repository); });
}

std::unique_ptr<PlansValue> makePlansProvider(SubscriptionRepository& repository) {
  return std::make_unique<PlansValue>([&repository] { return fetchPlans(repository); });
}

}  // namespace tarnek
