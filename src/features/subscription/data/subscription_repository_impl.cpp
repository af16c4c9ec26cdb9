/*
 * Maps each repository call to one request of the API client and passes the matching DTO's
 * fromJson as the parser. Results and errors come back as Result values, without retries or
 * caching here.
 */
#include "features/subscription/data/subscription_repository_impl.h"

namespace tarnek {

QCoro::Task<Result<SubscriptionDto>> SubscriptionRepositoryImpl::getCurrent() {
  co_return co_await api_.get(QStringLiteral("/subscriptions/current"), &SubscriptionDto::fromJson);
}

QCoro::Task<Result<QVector<PlanDto>>> SubscriptionRepositoryImpl::getPlans() {
  auto list = co_await api_.getList(QStringLiteral("/plans"), &PlanDto::fromJson);
  // The error is wrapped anew because the list's Result type differs from the one returned;
  // value() is read only after this check.
  if (list.isFailure()) co_return Failure{list.error()};
  co_return Success{QVector<PlanDto>(list.value().begin(), list.value().end())};
}

// The strings are taken by value, so the coroutine owns its copies.
QCoro::Task<Result<CheckoutResponse>> SubscriptionRepositoryImpl::checkout(QString planId, QString billingCycle) {
  json::Json body = json::Json::object();
  body["plan_id"] = json::str(planId);
  body["billing_cycle"] = json::str(billingCycle);
  co_return co_await api_.post(QStringLiteral("/subscriptions/checkout"), &CheckoutResponse::fromJson, std::move(body));
}

QCoro::Task<Result<SwitchToFreeResult>> SubscriptionRepositoryImpl::switchToFree() {
  co_return co_await api_.post(QStringLiteral("/subscriptions/switch-to-free"), &SwitchToFreeResult::fromJson,
                               json::Json::object());
}

}  // namespace tarnek
