#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/json/json.h"

namespace tarnek {

// One plan of the service (inside a subscription and in GET /plans).
struct PlanDto {
  QString id;
  QString name;
  QString slug;
  double priceMonthly = 0;
  std::optional<double> priceYearly;
  std::int64_t maxDevices = 0;
  std::optional<std::int64_t> bandwidthLimitMbps;  // absent: no speed limit
  std::optional<std::int64_t> dataCapGb;
  std::optional<std::int64_t> dataCapMb;
  QString planType = QStringLiteral("subscription");
  std::optional<std::int64_t> validityDays;
  json::Json features = json::Json::object();  // a JSON object

  static std::optional<PlanDto> fromJson(const json::Json& j);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const PlanDto&) const = default;
};

// GET /subscriptions/current.
struct SubscriptionDto {
  QString id;
  PlanDto plan;
  QString status;
  QString billingCycle;
  QString currentPeriodStart;  // ISO-8601
  QString currentPeriodEnd;    // ISO-8601
  bool cancelAtPeriodEnd = false;
  std::optional<QString> paymentSource;

  // The status, in any letter case, is "active".
  bool isActive() const { return status.toLower() == QLatin1String("active"); }

  static std::optional<SubscriptionDto> fromJson(const json::Json& j);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const SubscriptionDto&) const = default;
};

// POST /subscriptions/checkout.
struct CheckoutResponse {
  QString checkoutUrl;
  QString sessionId;

  static std::optional<CheckoutResponse> fromJson(const json::Json& j);
  json::Json toJson() const;
  QString toString() const;
  bool operator==(const CheckoutResponse&) const = default;
};

// POST /subscriptions/switch-to-free: only `status` is read ("switched" when absent or null).
struct SwitchToFreeResult {
  QString status = QStringLiteral("switched");

  bool isScheduled() const { return status == QLatin1String("scheduled"); }
  bool wasAlreadyFree() const { return status == QLatin1String("already_free"); }

  static std::optional<SwitchToFreeResult> fromJson(const json::Json& j);
  QString toString() const;
  bool operator==(const SwitchToFreeResult&) const = default;
};

}  // namespace tarnek
