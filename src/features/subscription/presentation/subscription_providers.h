#pragma once

#include <QVector>
#include <memory>
#include <optional>

#include "core/async/async_value.h"
#include "core/async/scheduler.h"
#include "features/subscription/domain/subscription_repository.h"

namespace tarnek {

// The current subscription; absent when the account has none.
using SubscriptionValue = AsyncValue<std::optional<SubscriptionDto>>;
// The service's plans in its order.
using PlansValue = AsyncValue<QVector<PlanDto>>;

// GET /subscriptions/current with retries (fetchResilient); NO_ACTIVE_SUBSCRIPTION and
// NOT_FOUND answer no subscription, any other final failure is the value's error.
std::unique_ptr<SubscriptionValue> makeSubscriptionProvider(Scheduler& scheduler, SubscriptionRepository& repository);

// GET /plans once per fetch, no retries; a failure is the value's error.
std::unique_ptr<PlansValue> makePlansProvider(SubscriptionRepository& repository);

}  // namespace tarnek
