/*
 * Checks the functions that turn the management service's JSON into client, usage, creation and
 * overview records. Tables of raw JSON texts go through the readers and are compared field by
 * field, with emphasis on wrong types, blanks, missing keys and numbers out of range. The
 * low-level readers for integers, decimals and texts are tested on their own as well, and the last
 * test fixes equality, hashing and the exact written form of the records.
 */
#include <gtest/gtest.h>

#include "features/management/data/management_repository_impl.h"

namespace tarnek {
namespace {

using Impl = ManagementRepositoryImpl;
using J = json::Json;

// Parses the text and runs the client reader on it, so the tables below can state their input as
// plain JSON. The text itself must be valid JSON; only the fields inside may be odd.
ManagedClientDto row(const char* text) { return Impl::clienteDesdeCodigo(J::parse(text)); }

// ---- status rule

struct StatusCase {
  const char* row;
  const char* status;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of its
// type. A failing row is then named by its JSON text.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.row; }
class StatusRule : public ::testing::TestWithParam<StatusCase> {};
TEST_P(StatusRule, Derives) { EXPECT_EQ(row(GetParam().row).status, GetParam().status); }
// The status is compared without regard to case but with its blanks kept. "active" needs the JSON
// value true in "redeemed": the text "true" and the number 1 both give "pending". An unknown,
// empty, null or non-text status falls through to "expired".
INSTANTIATE_TEST_SUITE_P(
    Rows, StatusRule,
    ::testing::Values(
        // "active" splits on the JSON value true.
        StatusCase{R"({"status":"ACTIVE","redeemed":true})", "active"},
        StatusCase{R"({"status":"active","redeemed":false})", "pending"},
        StatusCase{R"({"status":"active"})", "pending"},
        StatusCase{R"({"status":"active","redeemed":"true"})", "pending"},
        StatusCase{R"({"status":"active","redeemed":1})", "pending"},
        // Not trimmed.
        StatusCase{R"({"status":" active","redeemed":true})", "expired"},
        // "redeemed" whatever the flag says; revoked; the rest expired.
        StatusCase{R"({"status":"redeemed","redeemed":false})", "active"},
        StatusCase{R"({"status":"Revoked"})", "revoked"},
        StatusCase{R"({"status":"suspended"})", "expired"},
        StatusCase{R"({"status":"expired"})", "expired"},
        StatusCase{R"({"status":""})", "expired"},
        StatusCase{R"({"status":null,"redeemed":true})", "expired"},
        StatusCase{R"({})", "expired"},
        StatusCase{R"({"status":7})", "expired"}));

// ---- usage

struct UsageCase {
  const char* row;
  std::int64_t bytes;
  double gb;
  // Empty means no limit, and is kept apart from a cap of 0, which the reader does not produce
  // from a quota of 0.
  std::optional<std::int64_t> cap;
  // Measured against the quota as sent, before it is rounded for the cap, and held between 0 and
  // 100.
  double percent;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.row; }
class UsageRule : public ::testing::TestWithParam<UsageCase> {};
TEST_P(UsageRule, Builds) {
  const auto& c = GetParam();
  const ClientUsageDto u = row(c.row).usage;
  EXPECT_EQ(u.bytesUsed, c.bytes);
  // Doubles are compared with GoogleTest's small tolerance, since values such as 100.0 / 7.5 have
  // no exact binary form.
  EXPECT_DOUBLE_EQ(u.gbUsed, c.gb);
  EXPECT_EQ(u.dataCapGb, c.cap);
  EXPECT_DOUBLE_EQ(u.percentageUsed, c.percent);
  EXPECT_FALSE(u.isThrottled);
}
// One GB is 1073741824 bytes, so 12.5 GB gives 13421772800, and 12.5 of 10 GB is 125 %, cut to
// 100. A quota of 7.5 shows as a cap of 8, yet 1 GB of it is 13.33 %, not 12.5 %. Negative use
// keeps its sign in bytes while its percentage stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, UsageRule,
    ::testing::Values(
        UsageCase{R"({"data_used_gb":12.5,"data_quota_gb":10})", 13421772800, 12.5, 10, 100},
        UsageCase{R"({"data_used_gb":8,"data_quota_gb":10})", 8589934592, 8, 10, 80},
        UsageCase{R"({"data_used_gb":1,"data_quota_gb":7.5})", 1073741824, 1, 8, 100.0 / 7.5},
        UsageCase{R"({"data_used_gb":1,"data_quota_gb":"7.5"})", 1073741824, 1, 8, 100.0 / 7.5},
        UsageCase{R"({"data_used_gb":"0.5","data_quota_gb":"7.5"})", 536870912, 0.5, 8, 0.5 / 7.5 * 100},
        UsageCase{R"({"data_used_gb":" 2 ","data_quota_gb":4})", 2147483648, 2, 4, 50},
        // Half a byte rounds away from zero.
        UsageCase{R"({"data_used_gb":4.656612873077393e-10})", 1, 4.656612873077393e-10, std::nullopt, 0},
        // No cap: 0, negative, absent, not a number.
        UsageCase{R"({"data_used_gb":3,"data_quota_gb":0})", 3221225472, 3, std::nullopt, 0},
        UsageCase{R"({"data_used_gb":3,"data_quota_gb":-1})", 3221225472, 3, std::nullopt, 0},
        UsageCase{R"({"data_used_gb":3})", 3221225472, 3, std::nullopt, 0},
        UsageCase{R"({"data_used_gb":3,"data_quota_gb":"x"})", 3221225472, 3, std::nullopt, 0},
        UsageCase{R"({"data_used_gb":3,"data_quota_gb":true})", 3221225472, 3, std::nullopt, 0},
        // Non-finite texts count as 0.
        UsageCase{R"({"data_used_gb":"nan","data_quota_gb":"inf"})", 0, 0, std::nullopt, 0},
        UsageCase{R"({"data_used_gb":-2,"data_quota_gb":10})", -2147483648, -2, 10, 0},
        // A huge use saturates instead of overflowing.
        UsageCase{R"({"data_used_gb":1e300,"data_quota_gb":1})", std::numeric_limits<std::int64_t>::max(), 1e300, 1, 100}));

// ---- display name, code, plan, dates, durations

TEST(ClienteDesdeCodigo, DisplayNameOrderAndTextFields) {
  // The name is the first of label, client_email, redeemed_by_email and code that is not blank
  // once trimmed. In the second row the label holds only blanks, so "a@x" wins although a code is
  // there too. With none of them the name is an empty string.
  struct Case {
    const char* row;
    const char* name;
  } cases[] = {
      {R"({"label":" Ana ","client_email":"a@x","redeemed_by_email":"b@x","code":"C1"})", "Ana"},
      {R"({"label":"  ","client_email":"a@x","code":"C1"})", "a@x"},
      {R"({"label":null,"client_email":"","redeemed_by_email":" b@x ","code":"C1"})", "b@x"},
      {R"({"code":" C1 "})", "C1"},
      {R"({"label":42})", "42"},
      {R"({"label":""})", ""},
      {R"({})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(row(c.row).displayName, QString::fromUtf8(c.name)) << c.row;

  // Covers the renamed fields: "plan" becomes planName and "expires_at" becomes activeUntil, which
  // stays the text that was sent and is not parsed as a date.
  const ManagedClientDto full = row(R"({"id":4021,"code":" AB-1 ","plan":" Premium ","expires_at":"2025-07-30T00:00:00Z",
    "duration_days":30,"status":"redeemed","other":"ignored"})");
  EXPECT_EQ(full.id, "4021") << "a numeric id in its text form";
  EXPECT_EQ(full.code, "AB-1");
  EXPECT_EQ(full.planName, "Premium");
  EXPECT_EQ(full.activeUntil, "2025-07-30T00:00:00Z");
  EXPECT_EQ(full.durationDays, 30);
  // The row says nothing about presence or peaks, so the flag is false and the other three stay
  // empty.
  EXPECT_FALSE(full.isOnline);
  EXPECT_FALSE(full.lastActiveAt || full.peakDevices || full.peakDevicesAt);
  // A missing id becomes an empty string, whereas a blank code becomes no value. Callers test the
  // two differently.
  EXPECT_EQ(row(R"({"id":null})").id, "");
  EXPECT_EQ(row(R"({"id":"a/b"})").id, "a/b");
  EXPECT_FALSE(row(R"({"code":"  "})").code);
  // Durations: only a JSON integer counts in a client row.
  EXPECT_FALSE(row(R"({"duration_days":30.0})").durationDays);
  EXPECT_FALSE(row(R"({"duration_days":"30"})").durationDays);
  // No range check is made: a negative integer passes through unchanged.
  EXPECT_EQ(row(R"({"duration_days":-3})").durationDays, -3);
}

// A creation reply is read more loosely than a client row: absent fields take defaults, so a
// sparse reply still gives a usable result.
TEST(ClienteDesdeCodigo, CreationReplyDefaults) {
  // The second argument stands for the name sent with the request, and is used when the reply
  // carries no label.
  const auto made = [](const char* reply) { return Impl::createdFrom(J::parse(reply), QStringLiteral("Ana Pérez")); };
  const CreateVoucherResultDto full = made(R"({"id":17,"code":" TK-1 ","label":"Ana P","plan":"Premium","duration_days":60})");
  EXPECT_EQ(full.clientId, "17");
  EXPECT_EQ(full.code, " TK-1 ") << "untrimmed";
  EXPECT_EQ(full.displayName, "Ana P");
  EXPECT_EQ(full.planName, "Premium");
  EXPECT_EQ(full.durationDays, 60);
  const CreateVoucherResultDto empty = made("{}");
  EXPECT_EQ(empty.clientId, "");
  EXPECT_EQ(empty.code, "");
  EXPECT_EQ(empty.displayName, "Ana Pérez") << "the trimmed name that was sent";
  EXPECT_FALSE(empty.planName);
  EXPECT_EQ(empty.durationDays, 30);
  EXPECT_EQ(made(R"({"duration_days":30.0})").durationDays, 30);
  // The text "45" is not converted, so the default of 30 is used. The same strictness applies to
  // 30.0 above, where the default happens to equal the number.
  EXPECT_EQ(made(R"({"duration_days":"45"})").durationDays, 30);
  EXPECT_EQ(made(R"({"code":null})").code, "");
}

// ---- raw readers

TEST(RawReaders, EnteroDecimalTexto) {
  // Numbers are cut towards zero, so -3.9 gives -3 and not -4. Texts must hold a whole integer
  // after trimming, which is why "1.5" gives 0. Values beyond 64 signed bits stop at the nearest
  // limit instead of wrapping, whether they come as numbers or as texts.
  struct IntCase {
    const char* value;
    std::int64_t expected;
  } ints[] = {{"3.9", 3}, {"-3.9", -3}, {R"("12")", 12}, {R"(" 12 ")", 12}, {R"("1.5")", 0}, {R"("x")", 0},
              {"true", 0}, {"null", 0}, {"{}", 0}, {"1e30", std::numeric_limits<std::int64_t>::max()},
              {"-1e30", std::numeric_limits<std::int64_t>::min()},
              {"18446744073709551615", std::numeric_limits<std::int64_t>::max()},
              {R"("99999999999999999999")", std::numeric_limits<std::int64_t>::max()}};
  for (const auto& c : ints) {
    const J value = J::parse(c.value);
    EXPECT_EQ(Impl::entero(&value), c.expected) << c.value;
  }
  // A null pointer stands for a missing key and reads like JSON null.
  EXPECT_EQ(Impl::entero(nullptr), 0);

  // Texts that would parse to a non-finite number count as 0, so no NaN or infinity enters the
  // sums and percentages built on this reader.
  struct DoubleCase {
    const char* value;
    double expected;
  } doubles[] = {{"2.5", 2.5}, {R"("2.5")", 2.5}, {R"(" 7 ")", 7}, {R"("abc")", 0}, {R"("nan")", 0},
                 {R"("-inf")", 0}, {"false", 0}, {"null", 0}, {"[1]", 0}};
  for (const auto& c : doubles) {
    const J value = J::parse(c.value);
    EXPECT_DOUBLE_EQ(Impl::decimal(&value), c.expected) << c.value;
  }

  // The two readers differ in blanks only: textForm keeps " a " as it is, while texto trims it and
  // turns a blank text into no value. Numbers keep their written form, such as "30.0", and an
  // object comes out as compact JSON.
  struct TextCase {
    const char* value;
    std::optional<QString> form;
    std::optional<QString> texto;
  } texts[] = {{R"(" a ")", " a ", "a"}, {"42", "42", "42"}, {"30.0", "30.0", "30.0"}, {"true", "true", "true"},
               {R"({"a":[1, 2]})", R"({"a":[1,2]})", R"({"a":[1,2]})"}, {"null", std::nullopt, std::nullopt},
               {R"("   ")", "   ", std::nullopt}};
  for (const auto& c : texts) {
    const J value = J::parse(c.value);
    EXPECT_EQ(Impl::textForm(&value), c.form) << c.value;
    EXPECT_EQ(Impl::texto(&value), c.texto) << c.value;
  }
  EXPECT_FALSE(Impl::texto(nullptr));
}

// ---- overview and records

TEST(ManagementOverview, SummaryFromCountsAndRows) {
  // Counts may arrive as texts or numbers. Active clients are the active and redeemed codes
  // together, here 2 + 1 = 3, while the used volume is summed from the rows and not taken from the
  // summary.
  const J summary = J::parse(R"({"total_codes":"9","active_codes":"2","redeemed_codes":1,"balance_gb":"512.5","x":1})");
  const std::vector<J> rows{J::parse(R"({"id":"a","data_used_gb":0.1})"), J::parse(R"({"id":"b","data_used_gb":0.2})")};
  const ManagementOverviewDto o = Impl::overviewFrom(summary, rows);
  EXPECT_EQ(o.scopeLabel(), "");
  EXPECT_EQ(o.summary().totalClients, 9);
  EXPECT_EQ(o.summary().activeClients, 3);
  EXPECT_EQ(o.summary().onlineNow, 0);
  EXPECT_DOUBLE_EQ(o.summary().totalGbUsed, 0.1 + 0.2);
  EXPECT_DOUBLE_EQ(o.summary().balanceGb, 512.5);
  ASSERT_EQ(o.clients().size(), 2);
  EXPECT_EQ(o.clients()[1].id, "b");
  // "9.0" is a text that is not a whole integer, so the count is 0.
  EXPECT_EQ(Impl::overviewFrom(J::parse(R"({"total_codes":"9.0"})"), {}).summary().totalClients, 0);
  // Each count is already clamped to the largest value, so a plain addition of the two would
  // overflow.
  const auto huge = Impl::overviewFrom(J::parse(R"({"active_codes":1e30,"redeemed_codes":1e30})"), {});
  EXPECT_EQ(huge.summary().activeClients, std::numeric_limits<std::int64_t>::max()) << "the sum saturates";
}

TEST(ManagementRecords, EqualityHashTextAndWriterOrder) {
  const ManagedClientDto a = row(R"({"id":"a","label":"Ana","status":"active","redeemed":true,"data_used_gb":1,
    "data_quota_gb":10,"code":"C","plan":"P","duration_days":30})");
  // Starts as an exact copy, so the single field changed further down is the whole difference
  // between the two.
  ManagedClientDto b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(qHash(a), qHash(b));
  // A change in the nested usage record must reach the comparison and the hash of the client
  // around it. Unequal values may share a hash in general; this pair is known not to.
  b.usage.dataCapGb = 11;
  EXPECT_NE(a, b);
  EXPECT_NE(qHash(a), qHash(b));
  const ManagementOverviewDto one(QString(), {}, {a, b});
  EXPECT_NE(one, ManagementOverviewDto(QString(), {}, {b, a})) << "element by element, in order";
  // The whole text is compared, so key order matters. Absent values are written as null instead of
  // being left out, and doubles keep a decimal part: gb_used is 1.0 while the integer cap is 10.
  EXPECT_EQ(json::dump(a.toJson()),
            R"({"id":"a","display_name":"Ana","status":"active","is_online":false,"last_active_at":null,)"
            R"("peak_devices":null,"peak_devices_at":null,"usage":{"bytes_used":1073741824,"gb_used":1.0,)"
            R"("data_cap_gb":10,"percentage_used":10.0,"is_throttled":false},"plan_name":"P","active_until":null,)"
            R"("code":"C","duration_days":30})");
  EXPECT_EQ(json::dump(CreateVoucherResultDto{"1", "Ana", "C", std::nullopt, 30}.toJson()),
            R"({"client_id":"1","display_name":"Ana","code":"C","plan_name":null,"duration_days":30})");
  EXPECT_EQ(json::dump(one.summary().toJson()),
            R"({"total_clients":0,"active_clients":0,"online_now":0,"total_gb_used":0.0,"balance_gb":0.0})");
  EXPECT_TRUE(json::dump(one.toJson()).starts_with(R"({"scope_label":"","summary":{)"));
  EXPECT_EQ(a.usage.toString(),
            "ClientUsageDto(bytesUsed: 1073741824, gbUsed: 1.0, dataCapGb: 10, percentageUsed: 10.0, isThrottled: false)");
  // The beginning and the end are checked apart; the usage text between them is covered by the
  // check above.
  EXPECT_TRUE(a.toString().startsWith("ManagedClientDto(id: a, displayName: Ana, status: active, isOnline: false, "
                                      "lastActiveAt: null, peakDevices: null, peakDevicesAt: null, usage: ClientUsageDto("));
  EXPECT_TRUE(a.toString().endsWith("planName: P, activeUntil: null, code: C, durationDays: 30)"));
  EXPECT_TRUE(one.toString().startsWith("ManagementOverviewDto(scopeLabel: , summary: ManagementSummaryDto(totalClients: 0"));
}

}  // namespace
}  // namespace tarnek
