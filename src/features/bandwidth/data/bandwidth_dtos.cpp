/*
 * Reads the data-usage record from JSON, writes it back and prints it as text. fromJson() takes
 * the keys through one Reader, which separates a missing value from one of the wrong type: both
 * come back empty, but the second also lowers a shared flag that is tested once at the end.
 * toJson() writes empty optionals as null, which the Reader treats like an absent key.
 */
#include "features/bandwidth/data/bandwidth_dtos.h"

#include "core/json/json.h"

namespace tarnek {

namespace {
using json::Json;

// Refers to the JSON object without copying it, so it must not outlive it. ok only ever falls, so
// one bad key fails the read however many good ones follow.
struct Reader {
  const Json& j;
  bool ok = true;
  const Json* present(const char* key) const {
    const Json* m = json::member(j, key);
    return (m && !m->is_null()) ? m : nullptr;
  }
  std::optional<std::int64_t> whole(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    auto v = json::asTruncatedInteger(*m);
    // An empty result alone would look like a missing key; the flag is what tells the caller of
    // the difference.
    if (!v) ok = false;
    return v;
  }
  std::optional<double> real(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    auto v = json::asNumber(*m);
    if (!v) ok = false;
    return v;
  }
  std::optional<bool> flag(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    // Only a JSON boolean will do: 0, 1 or "true" fail the read.
    if (!m->is_boolean()) {
      ok = false;
      return std::nullopt;
    }
    return m->get<bool>();
  }
  std::optional<QString> text(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    auto v = json::asText(*m);
    if (!v) ok = false;
    return v;
  }
};

// Separate overloads keep whole numbers as JSON integers instead of passing them through double.
Json orNull(const std::optional<std::int64_t>& v) { return v ? Json(*v) : Json(nullptr); }
Json orNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
QString show(const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString show(const std::optional<double>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }
QString show(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

std::optional<BandwidthUsageDto> BandwidthUsageDto::fromJson(const Json& j) {
  if (!j.is_object()) return std::nullopt;
  Reader r{j};
  BandwidthUsageDto d;
  // Assigned only when present, so that a missing period keeps the dash set as the member's
  // default.
  if (auto p = r.text("period")) d.period = *p;
  d.bytesUsed = r.whole("bytes_used").value_or(0);
  d.gbUsed = r.real("gb_used").value_or(0.0);
  // Stays optional, so that no cap remains distinct from a cap of 0.
  d.dataCapGb = r.whole("data_cap_gb");
  d.dataCapMb = r.whole("data_cap_mb");
  d.percentageUsed = r.real("percentage_used");
  d.isThrottled = r.flag("is_throttled").value_or(false);
  d.currentBandwidthMbps = r.whole("current_bandwidth_mbps");
  d.daysRemaining = r.whole("days_remaining").value_or(0);
  d.projectedUsageGb = r.real("projected_usage_gb");
  d.willHitCap = r.flag("will_hit_cap").value_or(false);
  // Has to come after all the reads, because value_or() hides a bad value: "is_throttled": 1
  // leaves false in the record and is caught only here.
  if (!r.ok) return std::nullopt;
  return d;
}

Json BandwidthUsageDto::toJson() const {
  Json j = Json::object();
  j["period"] = json::str(period);
  j["bytes_used"] = bytesUsed;
  j["gb_used"] = gbUsed;
  j["data_cap_gb"] = orNull(dataCapGb);
  j["data_cap_mb"] = orNull(dataCapMb);
  j["percentage_used"] = orNull(percentageUsed);
  j["is_throttled"] = isThrottled;
  j["current_bandwidth_mbps"] = orNull(currentBandwidthMbps);
  j["days_remaining"] = daysRemaining;
  j["projected_usage_gb"] = orNull(projectedUsageGb);
  j["will_hit_cap"] = willHitCap;
  return j;
}

QString BandwidthUsageDto::toString() const {
  // One arg() call fills all the markers in a single pass, so a percent sign inside period cannot
  // be taken for a marker. The doubles print with six significant digits, 1234.5678 as 1234.57, so
  // the text is no exact copy of the record.
  return QStringLiteral(
             "BandwidthUsageDto(period: %1, bytesUsed: %2, gbUsed: %3, dataCapGb: %4, dataCapMb: %5, "
             "percentageUsed: %6, isThrottled: %7, currentBandwidthMbps: %8, daysRemaining: %9, "
             "projectedUsageGb: %10, willHitCap: %11)")
      .arg(period, QString::number(bytesUsed), QString::number(gbUsed), show(dataCapGb), show(dataCapMb),
           show(percentageUsed), show(isThrottled), show(currentBandwidthMbps), QString::number(daysRemaining),
           show(projectedUsageGb), show(willHitCap));
}

}  // namespace tarnek
