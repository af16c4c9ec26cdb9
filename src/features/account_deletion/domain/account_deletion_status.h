#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnek {

// The account's deletion request as the service reports it. Read only: the client never
// writes this record.
struct AccountDeletionStatus {
  static constexpr std::int64_t kDefaultGraceDays = 30;
  static constexpr std::int64_t kMaxGraceDays = 3650;

  // When the deletion was asked for, in local time; absent: no deletion is pending.
  std::optional<QDateTime> requestedAt;
  // When the account goes, in local time.
  std::optional<QDateTime> scheduledFor;
  // Days between the request and the deletion, within 0..kMaxGraceDays.
  std::int64_t graceDays = kDefaultGraceDays;

  // `deletion_requested_at` and `scheduled_for` count only as non-empty ISO-8601 texts;
  // anything else reads as absent. `grace_days`: any number, truncated toward zero and
  // clamped; absent or null → 30. nullopt (an unreadable reply) when the payload is not an
  // object or `grace_days` is present but not a number.
  static std::optional<AccountDeletionStatus> fromJson(const nlohmann::ordered_json& json);

  bool pending() const { return requestedAt.has_value(); }
  // The day the scheduled view names: `scheduledFor`, else `requestedAt` + `graceDays` days;
  // absent when nothing is pending.
  std::optional<QDateTime> deletionDate() const;
  // A local date as day/month/year with two-digit day and month: "05/03/2025".
  static QString dayMonthYear(const QDateTime& local);

  QString toString() const;
  bool operator==(const AccountDeletionStatus&) const = default;
};

}  // namespace tarnek
