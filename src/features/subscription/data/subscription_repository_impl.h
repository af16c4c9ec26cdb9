/*
 * Declares the subscription repository that works over the shared API client.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/subscription/domain/subscription_repository.h"

namespace tarnek {

class SubscriptionRepositoryImpl final : public SubscriptionRepository {
 public:
  explicit SubscriptionRepositoryImpl(ApiClient& api) : api_(api) {}

  QCoro::Task<Result<SubscriptionDto>> getCurrent() override;
  QCoro::Task<Result<QVector<PlanDto>>> getPlans() override;
  QCoro::Task<Result<CheckoutResponse>> checkout(QString planId, QString billingCycle) override;
  QCoro::Task<Result<SwitchToFreeResult>> switchToFree() override;

 private:
  // Not owned. The client must outlive the repository, and the repository must outlive its running
  // tasks, since they reach the client through it.
  ApiClient& api_;
};

}  // namespace tarnek
