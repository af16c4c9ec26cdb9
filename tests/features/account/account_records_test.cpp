/*
 * Checks how the reply records for plans, subscriptions, checkout, wallets and vouchers are read
 * from JSON, compared and printed. Many cases start from a small object that reads, change or
 * remove one member, and look at whether fromJson gives a record or an empty result. Several
 * records are also sent through toJson and fromJson again and must come back equal. No scheduler
 * or repository takes part, and the tests share no changing state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "features/subscription/data/subscription_dtos.h"
#include "features/voucher/data/voucher_dtos.h"
#include "features/wallet/data/wallet_dtos.h"

namespace tarnek {
namespace {

using json::Json;

Json planJson() {
  return Json::parse(R"({"id":"p1","name":"Recarga","slug":"recarga-12","price_monthly":4.99,"max_devices":3})");
}

// Gives neither a cancellation flag nor a payment source. The defaults test and the text form rely
// on that, expecting false and null, so adding either here changes both tests.
Json subscriptionJson() {
  Json s = Json::parse(R"({"id":"s1","status":"active","billing_cycle":"monthly",
    "current_period_start":"2025-06-01T00:00:00Z","current_period_end":"2025-07-01T00:00:00Z"})");
  s["plan"] = planJson();
  return s;
}

// One member of the plan changed (or removed when `value` is absent) and whether it still reads.
struct PlanCase {
  const char* key;
  // Absent here means the member is erased, while Json(nullptr) keeps the key with a JSON null.
  // The two can differ: a null data_cap_gb reads, an erased max_devices doesn't.
  std::optional<Json> value;
  bool reads;
  // Refused cases carry 0 as filler. A 3 is the untouched count from planJson, showing that a
  // change to another member leaves it alone.
  std::int64_t maxDevices;  // when it reads
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of PlanCase. A
// failing case then prints as max_devices=2.9 and not as raw bytes.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.key << "=" << (c.value ? c.value->dump() : "<absent>"); }

class PlanReader : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanReader, ReadsOrRefuses) {
  const PlanCase& c = GetParam();
  Json j = planJson();
  if (c.value) {
    j[c.key] = *c.value;
  } else {
    j.erase(c.key);
  }
  const auto plan = PlanDto::fromJson(j);
  // Stops on a mismatch in either direction. The check below then keeps a correctly refused plan
  // from being dereferenced.
  ASSERT_EQ(plan.has_value(), c.reads);
  if (plan) {
    EXPECT_EQ(plan->maxDevices, c.maxDevices);
  }
}

// 2.9 becomes 2, so the fraction is cut and not rounded. 1e30 lies far beyond the 64-bit limit of
// about 9.2e18, where a plain C++ conversion would be undefined. An optional member may be null,
// yet a value out of range there still refuses the whole plan, and features must not be an array,
// even an empty one.
INSTANTIATE_TEST_SUITE_P(
    Members, PlanReader,
    ::testing::Values(
        // Whole numbers: any JSON number, truncated; outside 64 bits the reply is unreadable.
        PlanCase{"max_devices", Json(2.9), true, 2}, PlanCase{"max_devices", Json(1e30), false, 0},
        PlanCase{"max_devices", Json(-1e30), false, 0}, PlanCase{"max_devices", std::nullopt, false, 0},
        PlanCase{"max_devices", Json("3"), false, 0}, PlanCase{"data_cap_gb", Json(1e30), false, 0},
        PlanCase{"data_cap_gb", Json(nullptr), true, 3}, PlanCase{"validity_days", Json(30.7), true, 3},
        // Required texts and numbers.
        PlanCase{"slug", std::nullopt, false, 0}, PlanCase{"price_monthly", Json("4.99"), false, 0},
        PlanCase{"features", Json::array(), false, 0}, PlanCase{"plan_type", Json(nullptr), true, 3}));

TEST(PlanReader, Defaults) {
  const auto plan = PlanDto::fromJson(planJson());
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->planType, "subscription");
  EXPECT_TRUE(plan->features.is_object() && plan->features.empty());
  // These are optionals, so the test is for presence and not for value: a stored 0 would count as
  // present and fail here.
  EXPECT_FALSE(plan->bandwidthLimitMbps || plan->dataCapGb || plan->dataCapMb || plan->validityDays ||
               plan->priceYearly);
  // Two empty optionals also compare equal, so this proves something only because the plan was
  // asserted to exist first.
  EXPECT_EQ(PlanDto::fromJson(plan->toJson()), plan);
}

TEST(SubscriptionReader, DefaultsAndRequiredMembers) {
  const auto s = SubscriptionDto::fromJson(subscriptionJson());
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->cancelAtPeriodEnd);
  EXPECT_FALSE(s->paymentSource);
  EXPECT_EQ(SubscriptionDto::fromJson(s->toJson()), s);
  for (const char* key : {"id", "plan", "status", "billing_cycle", "current_period_start", "current_period_end"}) {
    // A fresh object in each pass, so that exactly one member is missing at a time.
    Json j = subscriptionJson();
    j.erase(key);
    EXPECT_FALSE(SubscriptionDto::fromJson(j)) << key;
  }
  Json noDevices = subscriptionJson();
  // A fault inside the nested plan makes the whole subscription unreadable; it isn't returned with
  // a partial plan.
  noDevices["plan"].erase("max_devices");
  EXPECT_FALSE(SubscriptionDto::fromJson(noDevices));
}

TEST(SubscriptionReader, ActiveInAnyLetterCase) {
  for (const auto& [status, active] : std::vector<std::pair<QString, bool>>{
           {"ACTIVE", true}, {"Active", true}, {"active", true}, {"", false}, {"past_due", false}}) {
    SubscriptionDto s;
    s.status = status;
    EXPECT_EQ(s.isActive(), active) << status.toStdString();
  }
}

TEST(SubscriptionReader, TextForm) {
  auto s = SubscriptionDto::fromJson(subscriptionJson());
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->toString().startsWith("SubscriptionDto(id: s1, plan: PlanDto(id: p1, name: Recarga,"));
  EXPECT_TRUE(s->toString().endsWith("cancelAtPeriodEnd: false, paymentSource: null)"));
}

TEST(SwitchToFreeReader, ThreeStatuses) {
  const auto read = [](const char* text) { return SwitchToFreeResult::fromJson(Json::parse(text)).value(); };
  EXPECT_TRUE(read(R"({"status":"already_free"})").wasAlreadyFree());
  EXPECT_TRUE(read(R"({"status":"scheduled","effective_at":"x"})").isScheduled());
  // A reply without a status counts as switched, and so does a null one further down.
  const auto switched = read(R"({"plan":"free"})");
  EXPECT_EQ(switched.status, "switched");
  EXPECT_FALSE(switched.isScheduled() || switched.wasAlreadyFree());
  EXPECT_EQ(read(R"({"status":null})").status, "switched");
}

TEST(CheckoutReader, BothMembersRequired) {
  EXPECT_TRUE(CheckoutResponse::fromJson(Json::parse(R"({"checkout_url":"https://x/c","session_id":"s"})")));
  EXPECT_FALSE(CheckoutResponse::fromJson(Json::parse(R"({"checkout_url":"https://x/c"})")));
}

TEST(WalletReader, EmptyObjectAndNulls) {
  const auto empty = WalletDto::fromJson(Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, WalletDto{});
  EXPECT_EQ(empty->autoReloadSource, "card");
  const auto nulls = WalletDto::fromJson(Json::parse(R"({"reserve_gb":null,"auto_reload_source":null})"));
  // Comparing an optional with a plain record is false when the optional is empty, so this also
  // proves that the nulls were accepted.
  EXPECT_EQ(nulls, WalletDto{});
  EXPECT_FALSE(WalletDto::fromJson(Json::parse(R"({"reserve_gb":"2"})")));
  const auto w = WalletDto::fromJson(Json::parse(R"({"reserve_gb":2.5,"auto_reload_enabled":true,"auto_reload_source":"reserve"})"));
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isReserveAutoReload());
  EXPECT_EQ(WalletDto::fromJson(w->toJson()), w);
  EXPECT_EQ(w->toString(), "WalletDto(balanceGb: 0, reserveGb: 2.5, autoReloadEnabled: true, autoReloadSource: reserve, "
                           "autoReloadGb: 0, hasSavedCard: false)");
}

TEST(RedeemReader, EveryMemberRequired) {
  const Json full = Json::parse(R"({"redeemed":true,"plan_name":"P","duration_days":30.9,"active_until":"2025-07-01"})");
  const auto r = RedeemResponse::fromJson(full);
  ASSERT_TRUE(r);
  // 30.9 days are cut to 30, the same rule as for the plan's whole numbers.
  EXPECT_EQ(r->durationDays, 30);
  EXPECT_EQ(RedeemResponse::fromJson(r->toJson()), r);
  for (const char* key : {"redeemed", "plan_name", "duration_days", "active_until"}) {
    Json j = full;
    j.erase(key);
    EXPECT_FALSE(RedeemResponse::fromJson(j)) << key;
  }
}

}  // namespace
}  // namespace tarnek
