/*
 * Turns the service's reply into a deletion status and derives the date to show from it. Reading
 * is lenient with dates, which become absent when unusable, but strict with the grace period,
 * where a wrong type rejects the whole reply.
 */
#include "features/account_deletion/domain/account_deletion_status.h"

#include <algorithm>

#include "core/json/json.h"
#include "core/utils/iso_date.h"

namespace tarnek {
namespace {

// Zoned texts are parsed to UTC, so the conversion here is what makes later day/month/year texts
// name the user's own day.
std::optional<QDateTime> localDateTime(const json::Json& in, const char* key) {
  const std::optional<QString> text = json::text(in, key);
  if (!text || text->isEmpty()) return std::nullopt;
  const std::optional<QDateTime> parsed = parseIsoDateTime(*text);
  if (!parsed) return std::nullopt;
  return parsed->toLocalTime();
}

QString shownDate(const std::optional<QDateTime>& value) {
  return value ? value->toString(Qt::ISODate) : QStringLiteral("null");
}

}  // namespace

std::optional<AccountDeletionStatus> AccountDeletionStatus::fromJson(const json::Json& in) {
  if (!in.is_object()) return std::nullopt;
  AccountDeletionStatus status;
  status.requestedAt = localDateTime(in, "deletion_requested_at");
  status.scheduledFor = localDateTime(in, "scheduled_for");
  // A missing or null member leaves the struct's default in place.
  const json::Json* grace = json::member(in, "grace_days");
  if (grace != nullptr && !grace->is_null()) {
    const std::optional<double> days = json::asNumber(*grace);
    if (!days) return std::nullopt;
    // Clamped before the conversion: a double outside int64 has no integer value.
    const double bounded = std::clamp(*days, 0.0, static_cast<double>(kMaxGraceDays));
    // 14.9 gives 14, -3 gives 0 and 5000 gives 3650.
    status.graceDays = json::toInt64(bounded).value_or(kDefaultGraceDays);
  }
  return status;
}

// The request date is checked first, so a scheduled date without a request counts for nothing. A
// request of 5 March with 30 days and no scheduled date gives 4 April.
std::optional<QDateTime> AccountDeletionStatus::deletionDate() const {
  if (!requestedAt) return std::nullopt;
  if (scheduledFor) return scheduledFor;
  return requestedAt->addDays(graceDays);
}

// Takes the date as stored, without converting zones, so the caller must pass local time.
QString AccountDeletionStatus::dayMonthYear(const QDateTime& local) {
  const QDate d = local.date();
  return QStringLiteral("%1/%2/%3")
      .arg(d.day(), 2, 10, QLatin1Char('0'))
      .arg(d.month(), 2, 10, QLatin1Char('0'))
      .arg(d.year());
}

QString AccountDeletionStatus::toString() const {
  return QStringLiteral("AccountDeletionStatus(requestedAt: %1, scheduledFor: %2, graceDays: %3)")
      .arg(shownDate(requestedAt), shownDate(scheduledFor))
      .arg(graceDays);
}

}  // namespace tarnek
