#include "core/platform/url_launcher.h"
#include "features/subscription/data/subscription_repository_impl.h"
#include "features/voucher/data/voucher_repository_impl.h"
#include "features/wallet/data/wallet_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

class AccountRoutesStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // These need the client that StandInTest::SetUp has prepared, so the base call comes first.
    subscriptions = std::make_unique<SubscriptionRepositoryImpl>(*api);
    wallets = std::make_unique<WalletRepositoryImpl>(*api);
    vouchers = std::make_unique<VoucherRepositoryImpl>(*api);
  }
  std::unique_ptr<SubscriptionRepositoryImpl> subscriptions;
  std::unique_ptr<WalletRepositoryImpl> wallets;
  std::unique_ptr<VoucherRepositoryImpl> vouchers;
};

TEST_F(AccountRoutesStandInTest, SubscriptionsOfTheSeedAccounts) {
  signInAs("usr_demo");
  auto demo = tarnek::testing::waitFor(subscriptions->getCurrent());
  ASSERT_TRUE(demo.isSuccess()) << demo.error().toString().toStdString();
  EXPECT_TRUE(demo.value().isActive());
  EXPECT_EQ(demo.value().plan.slug, "recarga-12");
  const QDateTime end = QDateTime::fromString(demo.value().currentPeriodEnd, Qt::ISODate);
  // The period end moves with the real clock, so the distance is checked and not a date. One day
  // either way, 17 to 19, absorbs the time of day and a midnight passing during the test. An end
  // that cannot be parsed gives 0 days and fails.
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().daysTo(end), 18, 1);

  signInAs("usr_lapsed");
  auto lapsed = tarnek::testing::waitFor(subscriptions->getCurrent());
  ASSERT_TRUE(lapsed.isSuccess());
  EXPECT_EQ(lapsed.value().status, "past_due");

  signInAs("usr_expiring");
  auto expiring = tarnek::testing::waitFor(subscriptions->getCurrent());
  ASSERT_TRUE(expiring.isSuccess());
  EXPECT_TRUE(expiring.value().cancelAtPeriodEnd);

  signInAs("usr_nosub");
  auto none = tarnek::testing::waitFor(subscriptions->getCurrent());
  // Having no subscription arrives as a failure with its own code, not as a success with an empty
  // plan.
  ASSERT_TRUE(none.isFailure());
  EXPECT_EQ(none.error().code(), "NO_ACTIVE_SUBSCRIPTION");
}

TEST_F(AccountRoutesStandInTest, PlansAndTheirOrder) {
  signInAs("usr_demo");
  auto plans = tarnek::testing::waitFor(subscriptions->getPlans());
  ASSERT_TRUE(plans.isSuccess()) << plans.error().toString().toStdString();
  QStringList slugs;
  for (const auto& p : plans.value()) slugs << p.slug;
  // The list is compared in the order received, so a reordered reply fails even when the same four
  // plans are in it.
  EXPECT_EQ(slugs, (QStringList{"free", "recarga-12", "recarga-36", "ilimitado"}));
}

TEST_F(AccountRoutesStandInTest, CheckoutRequestBytesAndAnswers) {
  signInAs("usr_demo");
  auto ok = tarnek::testing::waitFor(subscriptions->checkout(QStringLiteral("plan_r36"), QStringLiteral("monthly")));
  ASSERT_TRUE(ok.isSuccess()) << ok.error().toString().toStdString();
  // Compared as bytes, so the member order counts as well as the values.
  EXPECT_EQ(onlyBody("POST", "/subscriptions/checkout"), R"({"plan_id":"plan_r36","billing_cycle":"monthly"})");
  // The port is chosen at run time and the session id comes from the reply, so the expected
  // address is built from both.
  EXPECT_EQ(ok.value().checkoutUrl,
            QStringLiteral("https://127.0.0.1:%1/checkout/%2").arg(service.port()).arg(ok.value().sessionId));
  EXPECT_TRUE(UrlLauncher::safeExternalUrl(ok.value().checkoutUrl));

  // The demo user is already on recarga-12, the plan this id stands for, so buying it again is
  // refused.
  auto same = tarnek::testing::waitFor(subscriptions->checkout(QStringLiteral("plan_r12"), QStringLiteral("monthly")));
  ASSERT_TRUE(same.isFailure());
  EXPECT_EQ(same.error().code(), "ALREADY_SUBSCRIBED");
  auto unlimited = tarnek::testing::waitFor(subscriptions->checkout(QStringLiteral("plan_unl"), QStringLiteral("monthly")));
  ASSERT_TRUE(unlimited.isFailure());
  EXPECT_EQ(unlimited.error().code(), "CARD_PAYMENT_UNAVAILABLE");
}

TEST_F(AccountRoutesStandInTest, SwitchToFreeThreeWays) {
  // The outcome follows from the subscription each user starts with: none is already_free, an
  // active one is only scheduled to end, and a past_due one is switched at once.
  const struct {
    const char* user;
    const char* status;
  } cases[] = {{"usr_nosub", "already_free"}, {"usr_demo", "scheduled"}, {"usr_lapsed", "switched"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    signInAs(c.user);
    auto result = tarnek::testing::waitFor(subscriptions->switchToFree());
    ASSERT_TRUE(result.isSuccess());
    EXPECT_EQ(result.value().status, c.status);
  }
  // The call has no arguments, yet an empty JSON object is sent and not an empty body.
  for (const auto& r : service.requestsTo("POST", "/subscriptions/switch-to-free")) EXPECT_EQ(r.body, "{}");
}

TEST_F(AccountRoutesStandInTest, WalletsOfTheSeed) {
  signInAs("usr_demo");
  auto demo = tarnek::testing::waitFor(wallets->getWallet());
  ASSERT_TRUE(demo.isSuccess());
  // 2.5 has an exact binary form, so plain equality works here without a tolerance.
  EXPECT_EQ(demo.value().reserveGb, 2.5);
  EXPECT_TRUE(demo.value().isReserveAutoReload());
  signInAs("usr_nosub");
  auto none = tarnek::testing::waitFor(wallets->getWallet());
  ASSERT_TRUE(none.isSuccess());
  // A user without a wallet is a success holding a default WalletDto, unlike the missing
  // subscription, which is a failure.
  EXPECT_EQ(none.value(), WalletDto{});
}

TEST_F(AccountRoutesStandInTest, VoucherCodesOfTheSeed) {
  signInAs("usr_nosub");
  // The order matters for the last two rows: the same code is redeemed first and then refused,
  // which shows that redeeming spends it. The rows before them fail and leave the user without a
  // plan.
  const struct {
    const char* code;
    const char* error;  // nullptr: redeemed
  } cases[] = {{"QARLO-USED-2024-0001", "VOUCHER_ALREADY_USED"}, {"QARLO-EXPD-2024-0001", "VOUCHER_EXPIRED"},
               {"QARLO-RVKD-2024-0001", "VOUCHER_REVOKED"},     {"NOPE-NOPE-NOPE", "VOUCHER_NOT_FOUND"},
               {"QARLO-7K2M-9XQ4-TR8P", nullptr},              {"QARLO-7K2M-9XQ4-TR8P", "VOUCHER_ALREADY_USED"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto result = tarnek::testing::waitFor(vouchers->redeem(QString::fromLatin1(c.code)));
    if (c.error) {
      ASSERT_TRUE(result.isFailure());
      EXPECT_EQ(result.error().code(), c.error);
    } else {
      ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
      EXPECT_TRUE(result.value().redeemed);
      EXPECT_EQ(result.value().durationDays, 30);
    }
  }
  // front() is the first row's request, as the log keeps the order of arrival.
  EXPECT_EQ(service.requestsTo("POST", "/vouchers/redeem").front().body, R"({"code":"QARLO-USED-2024-0001"})");
  // This user started without a subscription, so the plan read here can only come from the one
  // voucher that was redeemed.
  auto now = tarnek::testing::waitFor(subscriptions->getCurrent());
  ASSERT_TRUE(now.isSuccess());
  EXPECT_EQ(now.value().plan.slug, "recarga-36");

  // A reply can be a success and still say that nothing was redeemed, so callers have to look at
  // the redeemed flag and not just at isSuccess().
  auto notRedeemed = tarnek::testing::waitFor(vouchers->redeem(QStringLiteral("QARLO-FAIL-2024-0001")));
  ASSERT_TRUE(notRedeemed.isSuccess());
  EXPECT_FALSE(notRedeemed.value().redeemed);
}

TEST_F(AccountRoutesStandInTest, EveryRouteRefusesWithoutABearer) {
  // With the access token gone from the store the client has no bearer to send. Each call below
  // has to fail with the same code.
  store.entries.remove(QStringLiteral("access_token"));
  EXPECT_EQ(tarnek::testing::waitFor(subscriptions->getCurrent()).error().code(), "UNAUTHORIZED");
  EXPECT_EQ(tarnek::testing::waitFor(subscriptions->getPlans()).error().code(), "UNAUTHORIZED");
  EXPECT_EQ(tarnek::testing::waitFor(subscriptions->checkout("plan_r36", "monthly")).error().code(), "UNAUTHORIZED");
  EXPECT_EQ(tarnek::testing::waitFor(subscriptions->switchToFree()).error().code(), "UNAUTHORIZED");
  EXPECT_EQ(tarnek::testing::waitFor(wallets->getWallet()).error().code(), "UNAUTHORIZED");
  EXPECT_EQ(tarnek::testing::waitFor(vouchers->redeem("QARLO-7K2M-9XQ4-TR8P")).error().code(), "UNAUTHORIZED");
}

}  // namespace
}  // namespace tarnek::testing
