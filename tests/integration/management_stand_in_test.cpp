/*
 * Checks the seller and admin client list against a local service over TLS, from the repository's
 * parsed results back to the requests it sent. Signing in as another user switches the session
 * under the same repository, which is how the tests compare what sellers, admins and ordinary
 * users may see. Rows and balances live in the service's state, so a change made through one call
 * shows up in the next overview.
 */
#include <gtest/gtest.h>

#include "features/management/data/management_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek {
namespace {

using tarnek::testing::waitFor;

class ManagementStandIn : public tarnek::testing::StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    repo = std::make_unique<ManagementRepositoryImpl>(*api);
  }
  // Keeps the order of the rows, so comparisons check the sequence as well as the set.
  QStringList ids(const ManagementOverviewDto& o) {
    QStringList out;
    for (const auto& c : o.clients()) out << c.id;
    return out;
  }
  std::unique_ptr<ManagementRepositoryImpl> repo;
};

TEST_F(ManagementStandIn, SellerSeesOwnSeededRowsOverTls) {
  signInAs(QStringLiteral("usr_seller"));
  const auto overview = tarnek::testing::waitFor(repo->getOverview());
  ASSERT_TRUE(overview.isSuccess()) << overview.error().toString().toStdString();
  const auto& o = overview.value();
  EXPECT_EQ(ids(o), (QStringList{"c-active", "c-pending", "c-redeemed", "c-revoked", "c-expired", "c-suspended", "4021",
                                 "c-nocode"}));
  EXPECT_EQ(o.summary().totalClients, 8) << "counts sent as digit strings";
  // More than the three rows whose status reads "active" below, so this figure can't be checked by
  // counting that status.
  EXPECT_EQ(o.summary().activeClients, 4);
  EXPECT_DOUBLE_EQ(o.summary().balanceGb, 512.5);
  QStringList statuses;
  for (const auto& c : o.clients()) statuses << c.status;
  // Lines up with the ids above. Statuses are folded into fewer values: `c-suspended` reads as
  // "expired" and `c-redeemed` as "active".
  EXPECT_EQ(statuses, (QStringList{"active", "pending", "active", "revoked", "expired", "expired", "expired", "active"}));
  EXPECT_EQ(o.clients()[2].displayName, "lucia@cliente.test");
  EXPECT_EQ(o.clients()[3].displayName, "jorge@cliente.test");
  // The display name isn't always a label: this row shows its code, while the two rows before it
  // show an e-mail address.
  EXPECT_EQ(o.clients()[4].displayName, "SELL-EXPIRED-01");
  EXPECT_EQ(o.clients()[3].usage.dataCapGb, 8);
  // The units differ: the cap is in GB and the usage in bytes. 536870912 is 512 × 1024 × 1024,
  // half a GiB.
  EXPECT_EQ(o.clients()[3].usage.bytesUsed, 536870912);
  // Only a JSON integer counts as a duration. A fraction such as 30.0 or a quoted number leaves
  // the field empty, unlike the summary counts, which may be digit strings.
  EXPECT_FALSE(o.clients()[1].durationDays) << "30.0";
  EXPECT_FALSE(o.clients()[2].durationDays) << "\"30\"";
  EXPECT_FALSE(o.clients()[7].code);
  const auto sent = service.requestsTo("GET", QStringLiteral("/manager/codes"));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].rawQuery, "page_size=500");
}

TEST_F(ManagementStandIn, AdminSeesEveryCodeAndAUserIsRefused) {
  signInAs(QStringLiteral("usr_admin"));
  EXPECT_TRUE(ids(tarnek::testing::waitFor(repo->getOverview()).value()).contains("c-other"));
  EXPECT_TRUE(tarnek::testing::waitFor(repo->getClient("c-active")).isSuccess()) << "an admin works on any code";
  signInAs(QStringLiteral("usr_seller"));
  // A code of another seller gives the same answer as the unknown id below, so the reply doesn't
  // reveal that it exists.
  EXPECT_EQ(tarnek::testing::waitFor(repo->getClient("c-other")).error().code(), "NOT_FOUND");
  EXPECT_EQ(tarnek::testing::waitFor(repo->revokeClient("c-other")).error().code(), "NOT_FOUND") << "a foreign code";
  EXPECT_EQ(tarnek::testing::waitFor(repo->revokeClient("nope")).error().code(), "NOT_FOUND");
  signInAs(QStringLiteral("usr_demo"));
  EXPECT_EQ(tarnek::testing::waitFor(repo->getOverview()).error().code(), "FORBIDDEN");
}

TEST_F(ManagementStandIn, CreatedCodeSignsInUntilRevoked) {
  signInAs(QStringLiteral("usr_seller"));
  // The surrounding spaces are removed before sending and the inner one stays, as the exact body
  // below shows. No duration is passed, so the 30 days come from the repository.
  const auto created = tarnek::testing::waitFor(repo->createClient(QString::fromUtf8("  Ana Pérez "), 20));
  ASSERT_TRUE(created.isSuccess()) << created.error().toString().toStdString();
  EXPECT_EQ(onlyBody("POST", "/manager/codes"), QByteArray(R"({"label":"Ana Pérez","data_quota_gb":20,"duration_days":30})"));
  const CreateVoucherResultDto made = created.value();
  EXPECT_EQ(made.displayName, QString::fromUtf8("Ana Pérez"));
  EXPECT_EQ(made.durationDays, 30);
  // The seeded 512.5 GB minus the 20 GB given to the new client.
  EXPECT_DOUBLE_EQ(tarnek::testing::waitFor(repo->getOverview()).value().summary().balanceGb, 492.5) << "paid from the balance";

  // Signs in with the new code but only returns the reply, so the stored session stays the
  // seller's and the calls in between still work. It runs once before and once after the
  // revocation.
  const auto signIn = [&] {
    json::Json body{{"code", made.code.toStdString()}};
    return tarnek::testing::waitFor(api->post(QStringLiteral("/auth/login-with-code"), [](const json::Json& j) { return j; }, body));
  };
  EXPECT_TRUE(signIn().isSuccess());
  const auto renamed = tarnek::testing::waitFor(repo->renameClient(made.clientId, QStringLiteral("  Ana P.  ")));
  ASSERT_TRUE(renamed.isSuccess());
  EXPECT_EQ(renamed.value().displayName, "Ana P.");
  const auto limited = tarnek::testing::waitFor(repo->setDataLimit(made.clientId, 25));
  EXPECT_EQ(limited.value().usage.dataCapGb, 25);
  ASSERT_TRUE(tarnek::testing::waitFor(repo->revokeClient(made.clientId)).isSuccess());
  // Revoking keeps the row: it can still be read, with its new status.
  EXPECT_EQ(tarnek::testing::waitFor(repo->getClient(made.clientId)).value().status, "revoked");
  EXPECT_EQ(signIn().error().code(), "VOUCHER_REVOKED");
}

TEST_F(ManagementStandIn, CreateRefusesBlankLabelsAndQuotasAboveTheBalance) {
  signInAs(QStringLiteral("usr_seller2"));
  const auto blank = tarnek::testing::waitFor(repo->createClient(QStringLiteral("   "), 5));
  ASSERT_TRUE(blank.isFailure());
  EXPECT_EQ(blank.error().code(), "VALIDATION_ERROR");
  // Stops the test before `first()` is called on an empty list.
  ASSERT_FALSE(blank.error().validation().isEmpty());
  EXPECT_EQ(blank.error().validation().first().code, "REQUIRED");
  // This seller has 40 GB. Asking for 50 is refused and takes nothing, since the full 40 can still
  // be spent on the next line.
  EXPECT_EQ(tarnek::testing::waitFor(repo->createClient(QStringLiteral("Ana"), 50)).error().code(), "INSUFFICIENT_BALANCE");
  EXPECT_TRUE(tarnek::testing::waitFor(repo->createClient(QStringLiteral("Ana"), 40)).isSuccess()) << "the whole balance";
}

TEST_F(ManagementStandIn, PercentDecodedIdsAndThe501stRow) {
  // The id holds characters with a meaning in an address: "/" would split the path, "?" would
  // start the query and "%" would begin an escape. It must travel as `a%2Fb%3Fc%25`.
  service.state().managerCodes().push_back(
      {{"id", "a/b?c%"}, {"owner_id", "usr_seller"}, {"label", "Raro"}, {"status", "active"}, {"redeemed", true}});
  signInAs(QStringLiteral("usr_seller"));
  ASSERT_TRUE(tarnek::testing::waitFor(repo->revokeClient(QStringLiteral("a/b?c%"))).isSuccess());
  EXPECT_EQ(service.requestsTo("POST", QStringLiteral("/manager/codes/a%2Fb%3Fc%25/revoke")).size(), 1u);
  EXPECT_EQ(tarnek::testing::waitFor(repo->getClient(QStringLiteral("a/b?c%"))).value().status, "revoked");

  service.state().addManagerRows(QStringLiteral("usr_seller"), 500);
  const auto overview = tarnek::testing::waitFor(repo->getOverview());
  ASSERT_TRUE(overview.isSuccess());
  EXPECT_EQ(overview.value().clients().size(), 500);
  // Eight seeded rows, the one added above and 500 more make 509, while the list stops at the page
  // size of 500.
  EXPECT_EQ(overview.value().summary().totalClients, 509) << "the summary still counts every code";
  // The temporary string lives until the end of this statement, and QString copies its characters,
  // so the pointer isn't used afterwards.
  const QString last = service.state().managerCodes().back()["id"].get<std::string>().c_str();
  // The row exists at the service but lies beyond the first 500, and `getClient` finds only what
  // that page contains.
  EXPECT_EQ(tarnek::testing::waitFor(repo->getClient(last)).error().code(), "NOT_FOUND");
}

}  // namespace
}  // namespace tarnek
