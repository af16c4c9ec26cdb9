/*
 * Turns the redemption reply into a RedeemResponse and back, with the same four snake_case keys in
 * both directions. Reading is all or nothing, decided by one check after the last field.
 */
#include "features/voucher/data/voucher_dtos.h"

#include "core/json/record_reader.h"

namespace tarnek {

std::optional<RedeemResponse> RedeemResponse::fromJson(const json::Json& j) {
  constexpr bool kRequired = true;
  json::RecordReader r(j);
  RedeemResponse out;
  // The fallbacks only let the reads continue; when the reader reports a failure the half-filled
  // object is dropped.
  out.redeemed = r.flag("redeemed", kRequired).value_or(false);
  out.planName = r.text("plan_name", kRequired).value_or(QString());
  out.durationDays = r.whole("duration_days", kRequired).value_or(0);
  out.activeUntil = r.text("active_until", kRequired).value_or(QString());
  if (!r.ok()) return std::nullopt;
  return out;
}

json::Json RedeemResponse::toJson() const {
  json::Json j = json::Json::object();
  j["redeemed"] = redeemed;
  j["plan_name"] = json::str(planName);
  j["duration_days"] = durationDays;
  j["active_until"] = json::str(activeUntil);
  return j;
}

QString RedeemResponse::toString() const {
  // The multi-argument arg() substitutes in one pass, so a plan name containing "%3" is printed
  // unchanged.
  return QStringLiteral("RedeemResponse(redeemed: %1, planName: %2, durationDays: %3, activeUntil: %4)")
      .arg(json::shown(redeemed), planName, QString::number(durationDays), activeUntil);
}

}  // namespace tarnek
