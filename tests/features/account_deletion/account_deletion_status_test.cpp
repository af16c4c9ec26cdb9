#include <gtest/gtest.h>

#include <ostream>

#include "core/json/json.h"
#include "features/account_deletion/domain/account_deletion_status.h"

namespace tarnek {
namespace {

// The tests run under TZ=America/Bogota (UTC-5, no daylight saving).
struct Case {
  const char* name;
  const char* json;
  std::optional<std::int64_t> graceDays;  // nullopt: the reply is unreadable
  bool pending = false;
  const char* shownDate = "";  // the scheduled view's date, "" when nothing is pending
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AccountDeletionStatusReading : public ::testing::TestWithParam<Case> {};

TEST_P(AccountDeletionStatusReading, ReadsTheReply) {
  const Case& c = GetParam();
  const auto json = json::parse(std::string_view(c.json));
  ASSERT_TRUE(json.has_value());
  const auto status = AccountDeletionStatus::fromJson(*json);
  ASSERT_EQ(status.has_value(), c.graceDays.has_value());
  if (!status) return;
  EXPECT_EQ(status->graceDays, *c.graceDays);
  EXPECT_EQ(status->pending(), c.pending);
  const auto date = status->deletionDate();
  EXPECT_EQ(date ? AccountDeletionStatus::dayMonthYear(*date) : QString(), QString::fromUtf8(c.shownDate));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountDeletionStatusReading,
    ::testing::Values(
        // grace_days: any number truncated toward zero and kept in range; absent or null → 30;
        // anything else fails the read.
        Case{"grace absent", R"({})", 30},
        Case{"grace null", R"({"grace_days":null})", 30},
        Case{"grace 14.9", R"({"grace_days":14.9})", 14},
        Case{"grace 14", R"({"grace_days":14})", 14},
        Case{"grace negative", R"({"grace_days":-3.5})", 0},
        Case{"grace beyond int64", R"({"grace_days":1e300})", AccountDeletionStatus::kMaxGraceDays},
        Case{"grace as text", R"({"grace_days":"14"})", std::nullopt},
        Case{"grace as boolean", R"({"grace_days":true})", std::nullopt},
        Case{"not an object", R"([1])", std::nullopt},
        // A request time that is not a non-empty ISO date-time text means nothing is pending.
        Case{"requested empty", R"({"deletion_requested_at":"","scheduled_for":"2025-03-05T10:00:00Z"})", 30},
        Case{"requested null", R"({"deletion_requested_at":null,"scheduled_for":"2025-03-05T10:00:00Z"})", 30},
        Case{"requested unparsable", R"({"deletion_requested_at":"ayer","scheduled_for":"2025-03-05T10:00:00Z"})", 30},
        Case{"requested impossible date", R"({"deletion_requested_at":"2025-02-30T10:00:00Z"})", 30},
        Case{"requested as number", R"({"deletion_requested_at":1738576800})", 30},
        // The date is the local one, day and month with two digits.
        Case{"scheduled in the morning", R"({"deletion_requested_at":"2025-02-03T10:00:00Z","scheduled_for":"2025-03-05T10:00:00Z"})",
             30, true, "05/03/2025"},
        Case{"scheduled before local midnight",
             R"({"deletion_requested_at":"2025-02-03T10:00:00Z","scheduled_for":"2025-03-05T03:00:00Z"})", 30, true,
             "04/03/2025"},
        Case{"scheduled with an offset", R"({"deletion_requested_at":"2025-02-03T10:00:00Z","scheduled_for":"2025-12-31T23:30:00-05:00"})",
             30, true, "31/12/2025"},
        // Without a scheduled time (or with an unreadable one): the request time plus the grace.
        Case{"scheduled absent", R"({"deletion_requested_at":"2025-02-03T10:00:00Z","grace_days":14})", 14, true,
             "17/02/2025"},
        Case{"scheduled empty", R"({"deletion_requested_at":"2025-02-03T02:00:00Z","scheduled_for":""})", 30, true,
             "04/03/2025"}));

}  // namespace
}  // namespace tarnek
