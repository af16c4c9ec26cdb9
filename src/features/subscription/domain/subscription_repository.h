#pragma once

#include <QCoro/QCoroTask>
#include <QVector>

#include "core/utils/result.h"
#include "features/subscription/data/subscription_dtos.h"

namespace tarnek {

class SubscriptionRepository {
 public:
  virtual ~SubscriptionRepository() = default;
  // GET /subscriptions/current.
  virtual QCoro::Task<Result<SubscriptionDto>> getCurrent() = 0;
  // GET /plans, in the service's order.
  virtual QCoro::Task<Result<QVector<PlanDto>>> getPlans() = 0;
  // POST /subscriptions/checkout {plan_id, billing_cycle}.
  virtual QCoro::Task<Result<CheckoutResponse>> checkout(QString planId, QString billingCycle) = 0;
  // POST /subscriptions/switch-to-free {}.
  virtual QCoro::Task<Result<SwitchToFreeResult>> switchToFree() = 0;
};

}  // namespace tarnek
