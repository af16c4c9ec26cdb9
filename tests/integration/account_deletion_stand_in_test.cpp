#include "features/account_deletion/data/account_deletion_repository.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

// The deletion calls against the stand-in, over real TLS, with the stand-in's clock fixed.
class AccountDeletionStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // The deletion date is the server's now plus the grace days, so a fixed now turns the dates
    // below into constants: 10 June plus 30 days is 10 July.
    service.state().setNow(QDateTime(QDate(2025, 6, 10), QTime(15, 0), Qt::UTC));
    repository = std::make_unique<AccountDeletionRepository>(*api);
  }

  Result<AccountDeletionStatus> status() { return tarnek::testing::waitFor(repository->getStatus()); }
  static QString shownDate(const AccountDeletionStatus& s) {
    // Without a deletion date this gives an empty string, which is what the cases with nothing
    // pending expect.
    return s.deletionDate() ? AccountDeletionStatus::dayMonthYear(*s.deletionDate()) : QString();
  }

  std::unique_ptr<AccountDeletionRepository> repository;
};

TEST_F(AccountDeletionStandInTest, SeededAccountsReadAsTheirDeletionState) {
  const struct {
    const char* userId;
    bool pending;
    std::int64_t graceDays;
    const char* date;
  } cases[] = {{"usr_demo", false, 30, ""}, {"usr_leaving", true, 30, "05/03/2025"}, {"usr_stayed", false, 14, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.userId);
    signInAs(c.userId);
    const auto read = status();
    ASSERT_TRUE(read.isSuccess()) << read.error().toString().toStdString();
    EXPECT_EQ(read.value().pending(), c.pending);
    EXPECT_EQ(read.value().graceDays, c.graceDays);
    EXPECT_EQ(shownDate(read.value()), c.date);
  }
  // The stand-in's own member stays out of the user record.
  EXPECT_FALSE(service.state().userRecord("usr_leaving")->contains("deletion"));
}

TEST_F(AccountDeletionStandInTest, RequestComparesTheAddressInAnyCaseThenCancelWithdrawsIt) {
  signInAs("usr_demo");
  const auto wrong = tarnek::testing::waitFor(repository->requestDeletion(QStringLiteral("otra@tarnek.test")));
  ASSERT_TRUE(wrong.isFailure());
  EXPECT_EQ(wrong.error().code(), "VALIDATION_ERROR");
  // first() needs an element, so the size is asserted before the field and code are read.
  ASSERT_EQ(wrong.error().validation().size(), 1);
  EXPECT_EQ(wrong.error().validation().first().field, "confirm_email");
  EXPECT_EQ(wrong.error().validation().first().code, "MUST_MATCH");
  EXPECT_FALSE(wrong.error().message().isEmpty());
  EXPECT_FALSE(status().value().pending()) << "nothing was scheduled";

  // Drops the refused request from the log, so that onlyBody below sees just the accepted one.
  service.clearRequests();
  const auto asked = tarnek::testing::waitFor(repository->requestDeletion(QStringLiteral("Demo@TARNEK.test")));
  ASSERT_TRUE(asked.isSuccess()) << asked.error().toString().toStdString();
  EXPECT_EQ(onlyBody("POST", "/users/me/deletion"), R"({"confirm_email":"Demo@TARNEK.test"})") << "sent unchanged";
  EXPECT_TRUE(asked.value().pending());
  // Both sides name the same instant, so this holds in whatever time zone the test runs.
  EXPECT_EQ(asked.value().requestedAt, QDateTime(QDate(2025, 6, 10), QTime(15, 0), Qt::UTC).toLocalTime());
  EXPECT_EQ(shownDate(asked.value()), "10/07/2025") << "now + 30 days";
  EXPECT_EQ(status().value(), asked.value());

  const auto cancelled = tarnek::testing::waitFor(repository->cancelDeletion());
  ASSERT_TRUE(cancelled.isSuccess()) << cancelled.error().toString().toStdString();
  EXPECT_EQ(service.requestsTo("DELETE", "/users/me/deletion").size(), 1u);
  EXPECT_FALSE(status().value().pending());

  // stayed@'s own grace period sets the date.
  signInAs("usr_stayed");
  const auto stayed = tarnek::testing::waitFor(repository->requestDeletion(QStringLiteral("stayed@tarnek.test")));
  ASSERT_TRUE(stayed.isSuccess());
  // 14 days after 10 June; a fixed 30 days would have given 10/07/2025.
  EXPECT_EQ(shownDate(stayed.value()), "24/06/2025");
}

TEST_F(AccountDeletionStandInTest, GraceDaysOfTheReply) {
  signInAs("usr_demo");
  const struct {
    const char* name;
    json::Json stored;  // the user's grace_days; null: none stored
    const char* outcome;  // the days read, or the error code
  } cases[] = {
      {"none stored: the default", json::Json(nullptr), "30"},
      {"fraction", json::Json(14.9), "14"},
      {"text", json::Json("14"), "INTERNAL_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json::Json& user = *service.state().user(QStringLiteral("usr_demo"));
    // A new object in each pass drops the grace_days left by the case before.
    user["deletion"] = json::Json::object();
    if (!c.stored.is_null()) user["deletion"]["grace_days"] = c.stored;
    const auto read = status();
    // Days and error codes are folded into one string so that a single column can hold either
    // outcome. 14.9 has to be cut to 14, not rounded to 15, and the text "14" is refused, not
    // converted.
    EXPECT_EQ(read.isSuccess() ? QString::number(read.value().graceDays) : read.error().code(), c.outcome);
  }
}

}  // namespace
}  // namespace tarnek::testing
