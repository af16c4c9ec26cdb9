/*
 * Converts the service's subscription JSON into structs, and the structs into text and, for most
 * of them, back into JSON. Except for SwitchToFreeResult, a parser sends its reads through one
 * RecordReader, puts placeholders where a required value is missing, and asks ok() once at the
 * end, so a failure gives nullopt and not a half-filled struct. A subscription parses its embedded
 * plan through PlanDto, so a bad plan rejects the whole subscription.
 */
#include "features/subscription/data/subscription_dtos.h"

#include "core/json/record_reader.h"

namespace tarnek {
namespace {

using json::Json;
using json::RecordReader;
using json::shown;
// Names the second argument of the reader calls; fields read without it are optional.
constexpr bool kRequired = true;

// Turns an absent optional into an explicit JSON null, so toJson writes the key in both cases.
template <class T>
Json orNull(const std::optional<T>& v) {
  return v ? Json(*v) : Json(nullptr);
}
// Overload resolution prefers this non-template version for strings, which have to go through
// json::str; the numeric optionals use the template above.
Json orNull(const std::optional<QString>& v) { return v ? json::str(*v) : Json(nullptr); }

}  // namespace

std::optional<PlanDto> PlanDto::fromJson(const Json& j) {
  RecordReader r(j);
  PlanDto p;
  // The value_or fallbacks only let the remaining reads go on; a placeholder never reaches the
  // caller when ok() fails below.
  p.id = r.text("id", kRequired).value_or(QString());
  p.name = r.text("name", kRequired).value_or(QString());
  p.slug = r.text("slug", kRequired).value_or(QString());
  p.priceMonthly = r.number("price_monthly", kRequired).value_or(0);
  p.priceYearly = r.number("price_yearly");
  p.maxDevices = r.whole("max_devices", kRequired).value_or(0);
  p.bandwidthLimitMbps = r.whole("bandwidth_limit_mbps");
  p.dataCapGb = r.whole("data_cap_gb");
  p.dataCapMb = r.whole("data_cap_mb");
  // Assigned only when present, so a plan without plan_type keeps the struct's default
  // "subscription". In the same way, missing features stay an empty object.
  if (auto t = r.text("plan_type")) p.planType = *t;
  p.validityDays = r.whole("validity_days");
  if (const Json* f = r.object("features")) p.features = *f;
  if (!r.ok()) return std::nullopt;
  return p;
}

Json PlanDto::toJson() const {
  Json j = Json::object();
  j["id"] = json::str(id);
  j["name"] = json::str(name);
  j["slug"] = json::str(slug);
  j["price_monthly"] = priceMonthly;
  j["price_yearly"] = orNull(priceYearly);
  j["max_devices"] = maxDevices;
  j["bandwidth_limit_mbps"] = orNull(bandwidthLimitMbps);
  j["data_cap_gb"] = orNull(dataCapGb);
  j["data_cap_mb"] = orNull(dataCapMb);
  j["plan_type"] = json::str(planType);
  j["validity_days"] = orNull(validityDays);
  j["features"] = features;
  return j;
}

// The first arg call fills the nine lowest markers, %1 to %9, and the second fills %10 to %12. A
// new field needs its marker and its argument at the same position in that order.
QString PlanDto::toString() const {
  return QStringLiteral(
             "PlanDto(id: %1, name: %2, slug: %3, priceMonthly: %4, priceYearly: %5, maxDevices: %6, "
             "bandwidthLimitMbps: %7, dataCapGb: %8, dataCapMb: %9, planType: %10, validityDays: %11, features: %12)")
      .arg(id, name, slug, QString::number(priceMonthly), shown(priceYearly), QString::number(maxDevices),
           shown(bandwidthLimitMbps), shown(dataCapGb), shown(dataCapMb))
      .arg(planType, shown(validityDays), json::toQString(json::dump(features)));
}

std::optional<SubscriptionDto> SubscriptionDto::fromJson(const Json& j) {
  RecordReader r(j);
  SubscriptionDto s;
  s.id = r.text("id", kRequired).value_or(QString());
  // Only located here; it is parsed after the subscription's own fields have passed, and the null
  // test below guards the dereference.
  const Json* plan = r.object("plan", kRequired);
  s.status = r.text("status", kRequired).value_or(QString());
  s.billingCycle = r.text("billing_cycle", kRequired).value_or(QString());
  s.currentPeriodStart = r.text("current_period_start", kRequired).value_or(QString());
  s.currentPeriodEnd = r.text("current_period_end", kRequired).value_or(QString());
  s.cancelAtPeriodEnd = r.flag("cancel_at_period_end").value_or(false);
  s.paymentSource = r.text("payment_source");
  if (!r.ok() || plan == nullptr) return std::nullopt;
  auto p = PlanDto::fromJson(*plan);
  if (!p) return std::nullopt;
  s.plan = std::move(*p);
  return s;
}

// The keys must match those read by fromJson; the plan is nested as its own object, and a missing
// payment source is written as null.
Json SubscriptionDto::toJson() const {
  Json j = Json::object();
  j["id"] = json::str(id);
  j["plan"] = plan.toJson();
  j["status"] = json::str(status);
  j["billing_cycle"] = json::str(billingCycle);
  j["current_period_start"] = json::str(currentPeriodStart);
  j["current_period_end"] = json::str(currentPeriodEnd);
  j["cancel_at_period_end"] = cancelAtPeriodEnd;
  j["payment_source"] = orNull(paymentSource);
  return j;
}

// All eight strings go into a single arg call, which replaces the markers in one pass, so a
// percent sign inside the plan's text is not taken for a marker.
QString SubscriptionDto::toString() const {
  return QStringLiteral(
             "SubscriptionDto(id: %1, plan: %2, status: %3, billingCycle: %4, currentPeriodStart: %5, "
             "currentPeriodEnd: %6, cancelAtPeriodEnd: %7, paymentSource: %8)")
      .arg(id, plan.toString(), status, billingCycle, currentPeriodStart, currentPeriodEnd, shown(cancelAtPeriodEnd),
           shown(paymentSource));
}

// Both fields are required: a reply without the address or the session id gives nullopt.
std::optional<CheckoutResponse> CheckoutResponse::fromJson(const Json& j) {
  RecordReader r(j);
  CheckoutResponse c;
  c.checkoutUrl = r.text("checkout_url", kRequired).value_or(QString());
  c.sessionId = r.text("session_id", kRequired).value_or(QString());
  if (!r.ok()) return std::nullopt;
  return c;
}

Json CheckoutResponse::toJson() const {
  Json j = Json::object();
  j["checkout_url"] = json::str(checkoutUrl);
  j["session_id"] = json::str(sessionId);
  return j;
}

QString CheckoutResponse::toString() const {
  return QStringLiteral("CheckoutResponse(checkoutUrl: %1, sessionId: %2)").arg(checkoutUrl, sessionId);
}

// Always returns a result: a reply that is not an object, or has no readable status, leaves
// "switched" in place, so neither isScheduled() nor wasAlreadyFree() holds.
std::optional<SwitchToFreeResult> SwitchToFreeResult::fromJson(const Json& j) {
  SwitchToFreeResult result;
  if (!j.is_object()) return result;  // nothing else of the reply is read
  if (auto status = json::text(j, "status")) result.status = *status;
  return result;
}

QString SwitchToFreeResult::toString() const { return QStringLiteral("SwitchToFreeResult(status: %1)").arg(status); }

}  // namespace tarnek
