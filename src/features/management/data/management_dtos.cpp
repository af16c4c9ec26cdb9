/*
 * Writes the management DTOs as JSON and as log-style text, and hashes them for Qt containers.
 * Small overloaded helpers treat optionals the same way throughout, and the outer types call
 * toJson, toString and qHash of the ones they contain. The hashes cover the fields that the
 * defaulted operator== compares, so equal objects hash alike for the same seed. A field added to a
 * DTO has to be added to these functions by hand, while operator== picks it up by itself.
 */
#include "features/management/data/management_dtos.h"

#include <QHash>
#include <QStringList>

namespace tarnek {
namespace {

// Field texts for toString: optional values print "null", doubles as JSON writes them.
QString num(double v) { return QString::fromStdString(json::dump(json::Json(v))); }
QString num(std::int64_t v) { return QString::number(v); }
QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString opt(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QString opt(const std::optional<std::int64_t>& v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// An empty optional becomes JSON null rather than a missing key, so the written objects have the
// same keys whatever is set.
json::Json optJson(const std::optional<QString>& v) { return v ? json::str(*v) : json::Json(); }
json::Json optJson(const std::optional<std::int64_t>& v) { return v ? json::Json(*v) : json::Json(); }

// Presence is hashed along with the value: an absent text gives (false, "") and a present empty
// one (true, ""), which operator== also tells apart.
std::size_t hashOpt(const std::optional<QString>& v, std::size_t seed) {
  return qHashMulti(seed, v.has_value(), v.value_or(QString()));
}
// Same scheme for numbers: absent gives (false, 0), a present zero (true, 0).
std::size_t hashOpt(const std::optional<std::int64_t>& v, std::size_t seed) {
  return qHashMulti(seed, v.has_value(), static_cast<qint64>(v.value_or(0)));
}

}  // namespace

json::Json ClientUsageDto::toJson() const {
  json::Json j = json::Json::object();
  j["bytes_used"] = bytesUsed;
  j["gb_used"] = gbUsed;
  // Without a cap this is null, which keeps "no limit" distinct from a cap of 0.
  j["data_cap_gb"] = optJson(dataCapGb);
  j["percentage_used"] = percentageUsed;
  j["is_throttled"] = isThrottled;
  return j;
}

QString ClientUsageDto::toString() const {
  return QStringLiteral("ClientUsageDto(bytesUsed: %1, gbUsed: %2, dataCapGb: %3, percentageUsed: %4, isThrottled: %5)")
      .arg(num(bytesUsed), num(gbUsed), opt(dataCapGb), num(percentageUsed), flag(isThrottled));
}

json::Json ManagedClientDto::toJson() const {
  json::Json j = json::Json::object();
  j["id"] = json::str(id);
  j["display_name"] = json::str(displayName);
  j["status"] = json::str(status);
  j["is_online"] = isOnline;
  j["last_active_at"] = optJson(lastActiveAt);
  j["peak_devices"] = optJson(peakDevices);
  j["peak_devices_at"] = optJson(peakDevicesAt);
  // Nested as an object of its own, not flattened into the client.
  j["usage"] = usage.toJson();
  j["plan_name"] = optJson(planName);
  j["active_until"] = optJson(activeUntil);
  j["code"] = optJson(code);
  j["duration_days"] = optJson(durationDays);
  return j;
}

// Filled in two steps: the first arg call takes the nine lowest markers, %1 to %9, and the second
// %10 to %12. The order of the arguments must therefore follow the numbering.
QString ManagedClientDto::toString() const {
  return QStringLiteral(
             "ManagedClientDto(id: %1, displayName: %2, status: %3, isOnline: %4, lastActiveAt: %5, peakDevices: %6, "
             "peakDevicesAt: %7, usage: %8, planName: %9, activeUntil: %10, code: %11, durationDays: %12)")
      .arg(id, displayName, status, flag(isOnline), opt(lastActiveAt), opt(peakDevices), opt(peakDevicesAt),
           usage.toString(), opt(planName))
      .arg(opt(activeUntil), opt(code), opt(durationDays));
}

json::Json ManagementSummaryDto::toJson() const {
  json::Json j = json::Json::object();
  j["total_clients"] = totalClients;
  j["active_clients"] = activeClients;
  j["online_now"] = onlineNow;
  j["total_gb_used"] = totalGbUsed;
  j["balance_gb"] = balanceGb;
  return j;
}

QString ManagementSummaryDto::toString() const {
  return QStringLiteral(
             "ManagementSummaryDto(totalClients: %1, activeClients: %2, onlineNow: %3, totalGbUsed: %4, balanceGb: %5)")
      .arg(num(totalClients), num(activeClients), num(onlineNow), num(totalGbUsed), num(balanceGb));
}

json::Json ManagementOverviewDto::toJson() const {
  json::Json j = json::Json::object();
  j["scope_label"] = json::str(scopeLabel_);
  j["summary"] = summary_.toJson();
  // Starts as an explicit array, so that no clients are written as [] and not as null.
  json::Json list = json::Json::array();
  for (const auto& c : clients_) list.push_back(c.toJson());
  j["clients"] = std::move(list);
  return j;
}

// Clients are joined with ", " inside the brackets; an empty list prints []. All three texts go in
// with one arg call, so a percent sign inside a client's text is not taken for a marker.
QString ManagementOverviewDto::toString() const {
  QStringList items;
  for (const auto& c : clients_) items.append(c.toString());
  return QStringLiteral("ManagementOverviewDto(scopeLabel: %1, summary: %2, clients: [%3])")
      .arg(scopeLabel_, summary_.toString(), items.join(QStringLiteral(", ")));
}

json::Json CreateVoucherResultDto::toJson() const {
  json::Json j = json::Json::object();
  j["client_id"] = json::str(clientId);
  j["display_name"] = json::str(displayName);
  j["code"] = json::str(code);
  j["plan_name"] = optJson(planName);
  j["duration_days"] = durationDays;
  return j;
}

QString CreateVoucherResultDto::toString() const {
  return QStringLiteral("CreateVoucherResultDto(clientId: %1, displayName: %2, code: %3, planName: %4, durationDays: %5)")
      .arg(clientId, displayName, code, opt(planName), num(durationDays));
}

// The optional cap cannot go into qHashMulti directly; it is folded in afterwards, with the hash
// so far as its seed.
std::size_t qHash(const ClientUsageDto& u, std::size_t seed) {
  seed = qHashMulti(seed, static_cast<qint64>(u.bytesUsed), u.gbUsed, u.percentageUsed, u.isThrottled);
  return hashOpt(u.dataCapGb, seed);
}

std::size_t qHash(const ManagedClientDto& c, std::size_t seed) {
  // The usage is hashed with its default seed, and the result goes in like any other field.
  seed = qHashMulti(seed, c.id, c.displayName, c.status, c.isOnline, qHash(c.usage));
  // Walks pointers, which avoids copying the five optional strings. Each result seeds the next
  // step, so the same text in another field normally gives another hash.
  for (const auto* v : {&c.lastActiveAt, &c.peakDevicesAt, &c.planName, &c.activeUntil, &c.code}) seed = hashOpt(*v, seed);
  seed = hashOpt(c.peakDevices, seed);
  return hashOpt(c.durationDays, seed);
}

std::size_t qHash(const ManagementSummaryDto& s, std::size_t seed) {
  return qHashMulti(seed, static_cast<qint64>(s.totalClients), static_cast<qint64>(s.activeClients),
                    static_cast<qint64>(s.onlineNow), s.totalGbUsed, s.balanceGb);
}

std::size_t qHash(const ManagementOverviewDto& o, std::size_t seed) {
  seed = qHashMulti(seed, o.scopeLabel(), qHash(o.summary()));
  // Chaining the seed makes the order of clients count, as it does when two vectors are compared.
  for (const auto& c : o.clients()) seed = qHash(c, seed);
  return seed;
}

// planName is optional and goes through hashOpt; the other fields are hashed directly.
std::size_t qHash(const CreateVoucherResultDto& r, std::size_t seed) {
  seed = qHashMulti(seed, r.clientId, r.displayName, r.code, static_cast<qint64>(r.durationDays));
  return hashOpt(r.planName, seed);
}

}  // namespace tarnek
