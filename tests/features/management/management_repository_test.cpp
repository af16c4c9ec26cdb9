/*
 * Runs the management repository over a scripted transport and checks both what it returns and
 * what it sends. A test scripts a reply per method and path, runs one repository call to its end
 * and then inspects the recorded requests. Lookups and the calls that change a client share one
 * pattern: the client is found by its id in the list of codes, so a change is a PATCH followed by
 * a list request.
 */
#include <gtest/gtest.h>

#include "core/network/api_client_fixture.h"
#include "features/management/data/management_repository_impl.h"

namespace tarnek {
namespace {

using tarnek::testing::FakeAnswer;

// Builds a list reply with ids r1 to r<count>. Each row uses 1 GB, so the expected total equals
// the row count; a count of 0 gives an empty array.
QByteArray rows(int count) {
  QByteArray out = R"({"data":[)";
  for (int i = 1; i <= count; ++i) {
    if (i > 1) out += ',';
    out += QStringLiteral(R"({"id":"r%1","label":"Row %1","data_used_gb":1})").arg(i).toUtf8();
  }
  return out + "]}";
}

class ManagementRepositoryTest : public tarnek::testing::ApiClientTest {
 protected:
  // This initialiser runs before SetUp, so the base fixture must have its client ready once its
  // constructor is done.
  ManagementRepositoryImpl repo{*client};
  // Gives each request as "METHOD path?query", in the order sent, so a test can compare the whole
  // conversation at once. The question mark appears only when there is a query.
  QStringList sentLines() const {
    QStringList out;
    for (const auto& r : transport->sent) {
      QString line = QString::fromLatin1(r.method) + u' ' + transport->pathOf(r);
      if (r.url.hasQuery()) line += u'?' + r.url.query(QUrl::FullyEncoded);
      out.append(line);
    }
    return out;
  }
};

// The summary mixes texts and numbers: 2 active plus "1" redeemed makes 3 active clients. The 2 GB
// used come from the two listed rows.
TEST_F(ManagementRepositoryTest, OverviewAsksSummaryThenOnePageOfCodes) {
  transport->script("GET", "/manager/summary",
                    {FakeAnswer::json(200, R"({"data":{"total_codes":"3","active_codes":2,"redeemed_codes":"1","balance_gb":12.5}})")});
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, rows(2))});
  const auto overview = run(repo.getOverview());
  ASSERT_TRUE(overview.isSuccess());
  EXPECT_EQ(sentLines(), (QStringList{"GET /manager/summary", "GET /manager/codes?page_size=500"}));
  EXPECT_EQ(overview.value().summary().totalClients, 3);
  EXPECT_EQ(overview.value().summary().activeClients, 3);
  EXPECT_DOUBLE_EQ(overview.value().summary().totalGbUsed, 2);
  EXPECT_EQ(overview.value().clients().size(), 2);
}

// The two requests run one after the other, so a refused summary ends the call with its own error
// code and the list is not asked for.
TEST_F(ManagementRepositoryTest, FailedSummaryEndsBeforeTheList) {
  transport->script("GET", "/manager/summary", {FakeAnswer::json(403, R"({"error":{"code":"FORBIDDEN","message":"No"}})")});
  const auto overview = run(repo.getOverview());
  ASSERT_TRUE(overview.isFailure());
  EXPECT_EQ(overview.error().code(), "FORBIDDEN");
  EXPECT_EQ(transport->count("GET", "/manager/codes"), 0);
}

TEST_F(ManagementRepositoryTest, UnreadableListsAndEmptyPayloads) {
  transport->script("GET", "/manager/summary", {FakeAnswer::json(200, R"({"data":[1,2]})")});
  // A null list reads as no clients, unlike the object further down, which is an error.
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, R"({"data":null})")});
  const auto empty = run(repo.getOverview());
  ASSERT_TRUE(empty.isSuccess()) << "a summary that is not an object reads as {}";
  EXPECT_EQ(empty.value().summary().totalClients, 0);
  EXPECT_TRUE(empty.value().clients().isEmpty());
  // One bad row fails the whole overview; it is not skipped, so a shortened list cannot pass for a
  // complete one.
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, R"({"data":[{"id":"a"},3]})")});
  EXPECT_EQ(run(repo.getOverview()).error().code(), "INTERNAL_ERROR") << "a row that is not an object";
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, R"({"data":{"id":"a"}})")});
  EXPECT_EQ(run(repo.getClient("a")).error().code(), "INTERNAL_ERROR") << "a list that is not an array";
}

TEST_F(ManagementRepositoryTest, GetClientFindsOnlyListedRows) {
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, rows(500))});
  // The last row of a full page is still found: the search covers the whole reply.
  EXPECT_EQ(run(repo.getClient("r500")).value().displayName, "Row 500");
  // The service's first page holds 500 rows: the 501st is not findable.
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, rows(500))});
  const auto missing = run(repo.getClient("r501"));
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.error().code(), "NOT_FOUND");
  EXPECT_EQ(missing.error().message(), "No encontramos lo que buscabas. Puede que ya no exista.");
  // The count is taken first because the lookups above have already sent requests.
  const int before = static_cast<int>(transport->sent.size());
  EXPECT_EQ(run(repo.getClient("")).error().code(), "NOT_FOUND");
  EXPECT_EQ(static_cast<int>(transport->sent.size()), before) << "a client without an id is never looked up";
}

TEST_F(ManagementRepositoryTest, CreateSendsExactBody) {
  transport->script("POST", "/manager/codes", {FakeAnswer::json(201, R"({"data":{"id":9,"code":"TK-1"}})")});
  const auto created = run(repo.createClient(QStringLiteral("  Ana Pérez  "), 20));
  ASSERT_TRUE(created.isSuccess());
  // The bytes are compared, so key order counts. The name is trimmed before sending, and the 30
  // days are added by the repository, since the caller passes just a name and a quota.
  EXPECT_EQ(transport->sent.back().body, QByteArray(R"({"label":"Ana Pérez","data_quota_gb":20,"duration_days":30})"));
  // The numeric id becomes text. The reply carries no label, so the display name is the trimmed
  // one that was sent.
  EXPECT_EQ(created.value().clientId, "9");
  EXPECT_EQ(created.value().displayName, "Ana Pérez");
  transport->script("POST", "/manager/codes",
                    {FakeAnswer::json(422, R"({"error":{"code":"INSUFFICIENT_BALANCE","message":"Saldo"}})")});
  EXPECT_EQ(run(repo.createClient("Ana", 900)).error().code(), "INSUFFICIENT_BALANCE");
}

TEST_F(ManagementRepositoryTest, PatchesThenFetchesTheFreshClient) {
  transport->script("PATCH", "/manager/codes/r2/label", {FakeAnswer::json(200, R"({"data":{}})")});
  transport->script("PATCH", "/manager/codes/r2/allowance", {FakeAnswer::json(200, R"({"data":{}})")});
  // This one script answers both list requests below.
  transport->script("GET", "/manager/codes", {FakeAnswer::json(200, rows(3))});
  EXPECT_EQ(run(repo.renameClient("r2", QStringLiteral("  Ana P.  "))).value().id, "r2");
  EXPECT_EQ(run(repo.setDataLimit("r2", 25)).value().id, "r2");
  EXPECT_EQ(sentLines(), (QStringList{"PATCH /manager/codes/r2/label", "GET /manager/codes?page_size=500",
                                      "PATCH /manager/codes/r2/allowance", "GET /manager/codes?page_size=500"}));
  // Positions 0 and 2 hold the PATCH requests; 1 and 3 are the list requests between and after
  // them.
  EXPECT_EQ(transport->sent[0].body, QByteArray(R"({"label":"Ana P."})"));
  EXPECT_EQ(transport->sent[2].body, QByteArray(R"({"data_quota_gb":25})"));
}

// Without a successful change there is nothing new to read, so the error returns at once and the
// list request is skipped.
TEST_F(ManagementRepositoryTest, FailedPatchSendsNoListRequest) {
  transport->script("PATCH", "/manager/codes/r2/allowance",
                    {FakeAnswer::json(422, R"({"error":{"code":"VALIDATION_ERROR","message":"x"}})")});
  transport->script("PATCH", "/manager/codes/r2/label", {FakeAnswer::json(409, R"({"error":{"code":"CONFLICT","message":"x"}})")});
  EXPECT_EQ(run(repo.setDataLimit("r2", 0)).error().code(), "VALIDATION_ERROR");
  EXPECT_TRUE(run(repo.renameClient("r2", "x")).isFailure());
  EXPECT_EQ(transport->count("GET", "/manager/codes"), 0);
}

// An id is data and may contain characters with a meaning in URLs. Left as it is, "a/b" would
// become two path segments and "a?b=1" would start a query. The percent sign is encoded too, so
// "50%" becomes "50%25", and "Ñ" turns into its UTF-8 bytes C3 91.
TEST_F(ManagementRepositoryTest, IdsGoIntoPathsAsOneSegment) {
  struct Case {
    const char* id;
    const char* path;
  } cases[] = {{"a/b", "/manager/codes/a%2Fb/revoke"},
               {"a?b=1", "/manager/codes/a%3Fb%3D1/revoke"},
               {"50%", "/manager/codes/50%25/revoke"},
               {"Ñ u", "/manager/codes/%C3%91%20u/revoke"},
               {"...", "/manager/codes/.../revoke"}};
  for (const auto& c : cases) {
    transport->script("POST", c.path, {FakeAnswer::json(200, R"({"data":{}})")});
    EXPECT_TRUE(run(repo.revokeClient(QString::fromUtf8(c.id))).isSuccess()) << c.id;
    EXPECT_EQ(transport->count("POST", c.path), 1) << c.id;
    EXPECT_EQ(transport->sent.back().body, QByteArray()) << "revoke has no body";
  }
  // Drops the accepted requests, so the final check speaks for the refused ids alone.
  transport->sent.clear();
  // Percent-encoding does not help with "." and "..": URL handling resolves them as path steps, so
  // ".." would point at another path. Three dots have no such meaning and are accepted above.
  for (const char* refused : {"", ".", "..", "a\nb"}) {
    EXPECT_EQ(run(repo.revokeClient(QString::fromUtf8(refused))).error().code(), "NOT_FOUND") << refused;
    EXPECT_EQ(run(repo.renameClient(QString::fromUtf8(refused), "x")).error().code(), "NOT_FOUND") << refused;
    EXPECT_EQ(run(repo.setDataLimit(QString::fromUtf8(refused), 5)).error().code(), "NOT_FOUND") << refused;
  }
  EXPECT_TRUE(transport->sent.empty()) << "a refused id sends nothing";
}

}  // namespace
}  // namespace tarnek
