#include <QCryptographicHash>
#include <functional>

#include "features/auth/data/auth_repository_impl.h"
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

// "field:CODE param=value" per detail, joined with "|".
std::string validationOf(const AppError& error) {
  QStringList out;
  for (const auto& v : error.validation()) {
    // A short password gives "password:TOO_SHORT min=8", so a table row can state a whole list of
    // complaints as one string.
    QString entry = v.field + ":" + v.code;
    for (auto it = v.params.cbegin(); it != v.params.cend(); ++it) entry += QStringLiteral(" %1=%2").arg(it.key()).arg(it.value());
    out << entry;
  }
  return out.join('|').toStdString();
}

// The sign-in repository against the stand-in's real accounts, codes and tokens.
class AuthRepositoryStandInTest : public StandInTest {
 protected:
  void SetUp() override {
    StandInTest::SetUp();
    // The repository works on the fixture's own store and flags, which lets the tests read
    // directly what it saved.
    repo = std::make_unique<AuthRepositoryImpl>(*api, store, flags);
  }

  // The stored session belongs to `userId` and the stand-in accepts its access token.
  void expectSignedInAs(const QString& userId) {
    EXPECT_TRUE(repo->isAuthenticated());
    // Asserted before the pointer access below, which needs a value.
    ASSERT_TRUE(repo->currentUser().has_value());
    EXPECT_EQ(repo->currentUser()->id, userId);
    // The server looks up the stored token itself, so one that was damaged or belongs to somebody
    // else would fail here even if the user object is right.
    EXPECT_EQ(service.state().userForAccessToken(store.entries.value("access_token")), userId);
    EXPECT_EQ(service.state().userForRefreshToken(store.entries.value("refresh_token")), userId);
    // The user is kept in the store as JSON text; its id must match the one the repository
    // reports.
    const auto stored = json::parse(store.entries.value("current_user").toUtf8());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(json::text(*stored, "id"), userId);
  }

  std::unique_ptr<AuthRepositoryImpl> repo;
};

TEST_F(AuthRepositoryStandInTest, RequestBodiesAreByteExactWithTheirNormalisation) {
  // Registration sends a SHA-256 hash of the install id. Fixing the id makes that hash, and with
  // it the whole body, known in advance.
  store.entries["install_id"] = "install-fixed";
  const QByteArray hash = QCryptographicHash::hash("install-fixed", QCryptographicHash::Sha256).toHex();
  struct Case {
    const char* name;
    // The calls return different result types, so each is wrapped in a coroutine that reduces it
    // to success or failure and fits one table. The lambdas capture nothing, so a suspended
    // coroutine does not depend on captured data.
    std::function<QCoro::Task<bool>(AuthRepositoryImpl&)> run;
    QString path;
    QByteArray body;
  };
  const std::vector<Case> cases = {
      {"login sends the address and password unchanged",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         // The capitals go out as typed, and the login still succeeds, so it is the server that
         // matches the address in any case.
         co_return (co_await r.login(QStringLiteral("Demo@Tarnek.test"), QStringLiteral("demo-password"), true)).isSuccess();
       },
       "/auth/login", R"({"email":"Demo@Tarnek.test","password":"demo-password"})"},
      {"e-mail code request trims and lower-cases",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         co_return (co_await r.requestEmailCode(QStringLiteral("  Demo@Tarnek.TEST "))).isSuccess();
       },
       "/auth/email-code/request", R"({"email":"demo@tarnek.test"})"},
      {"access code trimmed and upper-cased",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         co_return (co_await r.loginWithVoucherCode(QStringLiteral("  access-client-01 "))).isSuccess();
       },
       "/auth/login-with-code", R"({"code":"ACCESS-CLIENT-01"})"},
      {"forgot password sends the address unchanged",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         co_return (co_await r.forgotPassword(QStringLiteral("Demo@tarnek.test"))).isSuccess();
       },
       "/auth/forgot-password", R"({"email":"Demo@tarnek.test"})"},
      {"register without a referral code leaves the key out",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         // nullopt means that no code was given, and the key is missing from the body.
         co_return (co_await r.registerAccount(QStringLiteral("new1@tarnek.test"), QStringLiteral("abc12345"), std::nullopt))
             .isSuccess();
       },
       "/auth/register",
       R"({"email":"new1@tarnek.test","password":"abc12345","device_fingerprint_hash":")" + hash +
           R"(","attribution":{"channel":"directa"}})"},
      {"register with a blank referral code sends it as given",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         // A null QString inside the optional still counts as a value, so the key is sent with "".
         // This differs from nullopt in the case before.
         co_return (co_await r.registerAccount(QStringLiteral("new2@tarnek.test"), QStringLiteral("abc12345"), QString()))
             .isSuccess();
       },
       "/auth/register",
       R"({"email":"new2@tarnek.test","password":"abc12345","referral_code":"","device_fingerprint_hash":")" + hash +
           R"(","attribution":{"channel":"directa"}})"},
      {"register with a referral code",
       [](AuthRepositoryImpl& r) -> QCoro::Task<bool> {
         co_return (co_await r.registerAccount(QStringLiteral("new3@tarnek.test"), QStringLiteral("abc12345"),
                                               QStringLiteral("SELL01")))
             .isSuccess();
       },
       "/auth/register",
       R"({"email":"new3@tarnek.test","password":"abc12345","referral_code":"SELL01","device_fingerprint_hash":")" +
           hash + R"(","attribution":{"channel":"directa"}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Several cases post to /auth/register. Clearing the log leaves just this case's request for
    // onlyBody.
    service.clearRequests();
    EXPECT_TRUE(tarnek::testing::waitFor(c.run(*repo)));
    EXPECT_EQ(onlyBody("POST", c.path), c.body);
  }
}

TEST_F(AuthRepositoryStandInTest, EveryDemoAccountSignsInWithItsRole) {
  const struct {
    const char* email;
    const char* password;
    const char* id;
    const char* role;
  } accounts[] = {{"demo@tarnek.test", "demo-password", "usr_demo", "user"},
                  {"seller@tarnek.test", "seller-password", "usr_seller", "seller"},
                  {"admin@tarnek.test", "admin-password", "usr_admin", "admin"}};
  // There is no sign-out between accounts, so each login has to replace the session of the one
  // before.
  for (const auto& a : accounts) {
    SCOPED_TRACE(a.email);
    auto result = tarnek::testing::waitFor(repo->login(a.email, a.password, true));
    ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
    EXPECT_EQ(result.value().user.role, a.role);
    EXPECT_EQ(result.value().tokenType, "Bearer");
    EXPECT_EQ(result.value().expiresIn, 900);
    expectSignedInAs(a.id);
    EXPECT_EQ(store.entries.value("remember_me"), "true");
    // A missing flag counts as false, so the password sign-in must really have set it.
    EXPECT_TRUE(flags.getBool(InstallSessionFlag::kKey).value_or(false));
  }
  // The stored token opens authenticated routes.
  auto me = tarnek::testing::waitFor(api->get(QStringLiteral("/users/me"), &UserDto::fromJson));
  ASSERT_TRUE(me.isSuccess());
  // The admin was the last to sign in, so the server must answer with that account and not an
  // earlier one.
  EXPECT_EQ(me.value().id, "usr_admin");
}

TEST_F(AuthRepositoryStandInTest, PasswordThenSecondFactor) {
  auto first = tarnek::testing::waitFor(repo->login(QStringLiteral("twofa@tarnek.test"), QStringLiteral("twofa-password"), true));
  ASSERT_TRUE(first.isFailure());
  EXPECT_EQ(first.error().code(), "REQUIRES_2FA");
  // The temporary token travels in the error's details, because the first step is reported as a
  // failure. Both optionals are asserted before they are dereferenced.
  ASSERT_TRUE(first.error().details().has_value());
  const auto tempToken = json::text(*first.error().details(), "temp_token");
  ASSERT_TRUE(tempToken.has_value());
  EXPECT_EQ(service.state().userForTempToken(*tempToken), "usr_twofa");
  EXPECT_TRUE(store.entries.isEmpty()) << "nothing stored before the second factor";
  EXPECT_FALSE(repo->isAuthenticated());

  // A wrong code keeps the temporary token usable.
  auto wrong = tarnek::testing::waitFor(repo->verify2fa(QStringLiteral("000000"), *tempToken));
  // The failed try must not spend the token, as the next call uses the same one with the right
  // code.
  ASSERT_TRUE(wrong.isFailure());
  EXPECT_EQ(wrong.error().code(), "INVALID_TWO_FACTOR_CODE");
  EXPECT_TRUE(store.entries.isEmpty());

  auto second = tarnek::testing::waitFor(repo->verify2fa(QStringLiteral("246810"), *tempToken));
  ASSERT_TRUE(second.isSuccess()) << second.error().toString().toStdString();
  EXPECT_TRUE(second.value().user.twoFactorEnabled);
  // Only now may a session exist: the store was empty after the password and after the wrong code.
  expectSignedInAs("usr_twofa");
  // back() is the latest request, since the wrong code was posted to the same route before it.
  EXPECT_EQ(service.requestsTo("POST", "/auth/2fa/verify").back().body,
            QByteArray(R"({"temp_token":")") + tempToken->toUtf8() + R"(","code":"246810"})");

  // The temporary token is spent.
  auto replay = tarnek::testing::waitFor(repo->verify2fa(QStringLiteral("246810"), *tempToken));
  // The same code and token worked a moment ago, so the refusal comes from the token having been
  // used.
  ASSERT_TRUE(replay.isFailure());
  EXPECT_EQ(replay.error().code(), "TEMP_TOKEN_EXPIRED");
}

TEST_F(AuthRepositoryStandInTest, WrongPasswordsThenLock) {
  // An unknown address gets the same code as a wrong password, so the reply does not tell which
  // accounts exist.
  auto unknown = tarnek::testing::waitFor(repo->login(QStringLiteral("nobody@tarnek.test"), QStringLiteral("x"), true));
  ASSERT_TRUE(unknown.isFailure());
  EXPECT_EQ(unknown.error().code(), "INVALID_CREDENTIALS");

  // Runs one time fewer than the limit: with a limit of N, attempts 1 to N-1 are plain refusals
  // and the next one locks the account.
  for (int attempt = 1; attempt < dev::DevState::kMaxFailedLogins; ++attempt) {
    auto wrong = tarnek::testing::waitFor(repo->login(QStringLiteral("demo@tarnek.test"), QStringLiteral("nope"), true));
    ASSERT_TRUE(wrong.isFailure());
    EXPECT_EQ(wrong.error().code(), "INVALID_CREDENTIALS") << "attempt " << attempt;
  }
  auto locking = tarnek::testing::waitFor(repo->login(QStringLiteral("demo@tarnek.test"), QStringLiteral("nope"), true));
  ASSERT_TRUE(locking.isFailure());
  EXPECT_EQ(locking.error().code(), "ACCOUNT_LOCKED");
  // The attempt that causes the lock already reports its full length.
  EXPECT_EQ(locking.error().params().value("minutes"), 15.0);

  // Locked: the right password is refused too, with the minutes left rounded up.
  service.state().setNow(QDateTime::currentDateTimeUtc().addSecs(5 * 60 + 10));
  // The lock runs for 15 minutes and the clock stands 5 minutes 10 seconds later, which leaves 9
  // minutes 50 seconds, shown as 10. Rounding down would give 9.
  auto locked = tarnek::testing::waitFor(repo->login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
  ASSERT_TRUE(locked.isFailure());
  EXPECT_EQ(locked.error().code(), "ACCOUNT_LOCKED");
  EXPECT_EQ(locked.error().params().value("minutes"), 10.0);
  EXPECT_TRUE(store.entries.isEmpty());

  // Counted from the real time again and not from the clock set above, so 16 minutes is just past
  // the 15-minute lock.
  service.state().setNow(QDateTime::currentDateTimeUtc().addSecs(16 * 60));
  auto later = tarnek::testing::waitFor(repo->login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
  ASSERT_TRUE(later.isSuccess()) << later.error().toString().toStdString();
  EXPECT_TRUE(service.requestsTo("POST", "/auth/refresh").empty()) << "a sign-in 401 is never refreshed";
}

TEST_F(AuthRepositoryStandInTest, EmailCodeSignIn) {
  ASSERT_TRUE(tarnek::testing::waitFor(repo->requestEmailCode(QStringLiteral("Client@tarnek.test"))).isSuccess());
  // The code is read from the server's state in place of an e-mail. The request was made with a
  // capital C, so finding it under the lower-case address shows the normalisation.
  const auto code = service.state().emailCode(QStringLiteral("client@tarnek.test"));
  ASSERT_TRUE(code.has_value());
  ASSERT_EQ(code->size(), 6);

  // Raises the first digit by one and turns 9 into 0, so 912345 becomes 012345. The result differs
  // from the real code but is still six digits, so it is refused for its value and not its shape.
  QString other = *code;
  other[0] = other[0] == u'9' ? u'0' : QChar(other[0].unicode() + 1);
  auto wrong = tarnek::testing::waitFor(repo->loginWithEmailCode(other, QStringLiteral("client@tarnek.test")));
  ASSERT_TRUE(wrong.isFailure());
  EXPECT_EQ(wrong.error().code(), "INVALID_LOGIN_CODE");

  // Typed with a dash and blanks: only the digits go out.
  const QString typed = " " + code->left(3) + "-" + code->mid(3) + " ";
  // A code of 123456 is typed as " 123-456 " here. The earlier wrong try has not used it up.
  auto result = tarnek::testing::waitFor(repo->loginWithEmailCode(typed, QStringLiteral(" CLIENT@tarnek.test")));
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  // The address is trimmed and lower-cased as well, so the body matches what a neatly typed entry
  // would send.
  EXPECT_EQ(service.requestsTo("POST", "/auth/email-code/verify").back().body,
            QByteArray(R"({"email":"client@tarnek.test","code":")") + code->toUtf8() + R"("})");
  expectSignedInAs("usr_client");
  // This call takes no remember-me argument, unlike the password login, and the session is still
  // marked as remembered.
  EXPECT_EQ(store.entries.value("remember_me"), "true");
  EXPECT_FALSE(flags.getBool(InstallSessionFlag::kKey).has_value()) << "code sign-ins leave the install unproven";

  // The code is spent; an unknown address gets no code but the same answer.
  auto again = tarnek::testing::waitFor(repo->loginWithEmailCode(*code, QStringLiteral("client@tarnek.test")));
  ASSERT_TRUE(again.isFailure());
  EXPECT_EQ(again.error().code(), "INVALID_LOGIN_CODE");
  auto unknown = tarnek::testing::waitFor(repo->requestEmailCode(QStringLiteral("nobody@tarnek.test")));
  ASSERT_TRUE(unknown.isSuccess());
  // The text shown to the user is there in both cases; only the server's state reveals that no
  // code was made.
  EXPECT_FALSE(unknown.value().isEmpty());
  EXPECT_FALSE(service.state().emailCode(QStringLiteral("nobody@tarnek.test")).has_value());
}

TEST_F(AuthRepositoryStandInTest, AccessCodesThatCannotSignIn) {
  // Two codes are in lower case and one has a leading blank. They get their own refusal and not
  // VOUCHER_NOT_FOUND, so they were trimmed and upper-cased before the lookup.
  const std::pair<const char*, const char*> cases[] = {{"access-used-01", "VOUCHER_ALREADY_USED"},
                                                       {"ACCESS-EXPIRED-01", "VOUCHER_EXPIRED"},
                                                       {" access-revoked-01", "VOUCHER_REVOKED"},
                                                       {"NO-SUCH-CODE", "VOUCHER_NOT_FOUND"}};
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code);
    auto result = tarnek::testing::waitFor(repo->loginWithVoucherCode(code));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), expected);
  }
  // Checked once after the loop: had one of the codes stored anything, it would still be there.
  EXPECT_TRUE(store.entries.isEmpty());
  EXPECT_FALSE(repo->isAuthenticated());
}

TEST_F(AuthRepositoryStandInTest, RegisterWithFieldComplaints) {
  // A taken address alone sets the overall code to EMAIL_ALREADY_EXISTS. Together with other
  // complaints the overall code becomes VALIDATION_ERROR and the address is just one entry, as in
  // the last row. An empty password is reported as REQUIRED only, not as too short too.
  const struct {
    const char* email;
    const char* password;
    // An optional QString rather than a plain one, because leaving the referral code out and
    // sending a wrong one are different requests.
    std::optional<QString> referral;
    const char* code;
    const char* validation;
  } cases[] = {
      {"demo@tarnek.test", "abc12345", std::nullopt, "EMAIL_ALREADY_EXISTS", "email:EMAIL_ALREADY_EXISTS"},
      {"not-an-email", "abc1", std::nullopt, "VALIDATION_ERROR", "email:INVALID_EMAIL_FORMAT|password:TOO_SHORT min=8"},
      {"x@tarnek.test", "onlyletters", std::nullopt, "VALIDATION_ERROR", "password:PASSWORD_NEEDS_NUMBER"},
      {"x@tarnek.test", "12345678", std::nullopt, "VALIDATION_ERROR", "password:PASSWORD_NEEDS_LETTER"},
      {"", "", std::nullopt, "VALIDATION_ERROR", "email:REQUIRED|password:REQUIRED"},
      {"demo@tarnek.test", "ab1", QStringLiteral("NOPE"), "VALIDATION_ERROR",
       "email:EMAIL_ALREADY_EXISTS|password:TOO_SHORT min=8|referral_code:INVALID_VALUE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.email) + " / " + c.password);
    auto result = tarnek::testing::waitFor(repo->registerAccount(c.email, c.password, c.referral));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), c.code);
    // The entries are compared in order, so the complaints must follow the order address,
    // password, referral code.
    EXPECT_EQ(validationOf(result.error()), c.validation);
  }

  auto created = tarnek::testing::waitFor(repo->registerAccount(QStringLiteral("Fresh@Tarnek.test"), QStringLiteral("fresh-pass-1"), std::nullopt));
  ASSERT_TRUE(created.isSuccess()) << created.error().toString().toStdString();
  // The server keeps the address in lower case, and the login below uses that form.
  EXPECT_EQ(created.value().email, "fresh@tarnek.test");
  EXPECT_FALSE(created.value().emailVerified);
  EXPECT_FALSE(repo->isAuthenticated());
  // Registration takes the install id from this same store, so the check is for the token and not
  // for an empty store.
  EXPECT_FALSE(store.entries.contains("access_token"));
  // The account exists but has to verify its address before a password sign-in.
  auto login = tarnek::testing::waitFor(repo->login(QStringLiteral("fresh@tarnek.test"), QStringLiteral("fresh-pass-1"), true));
  // The password is right, so the refusal is due to the unverified address, which the new account
  // reported above.
  ASSERT_TRUE(login.isFailure());
  EXPECT_EQ(login.error().code(), "EMAIL_NOT_VERIFIED");
}

TEST_F(AuthRepositoryStandInTest, IncompleteSignInRepliesStoreNothing) {
  // Each reply is a success by its status but lacks one part of a session, while the other parts
  // look usable.
  const std::pair<const char*, json::Json> replies[] = {
      {"no refresh token", {{"access_token", "a.b.c"}, {"user", *service.state().userRecord("usr_demo")}}},
      {"no user", {{"access_token", "a.b.c"}, {"refresh_token", "r"}}},
  };
  for (const auto& [name, reply] : replies) {
    SCOPED_TRACE(name);
    // The scripted reply replaces the real login route's answer, so the correct password below
    // cannot lead to a complete session.
    service.script("POST", "/auth/login", dev::DevResponse::data(reply));
    auto result = tarnek::testing::waitFor(repo->login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "INTERNAL_ERROR");
    // The access token that did arrive must not be saved either. Writing the parts before checking
    // that all are present would leave half a session behind.
    EXPECT_TRUE(store.entries.isEmpty());
    EXPECT_FALSE(repo->isAuthenticated());
  }
}

}  // namespace
}  // namespace tarnek::testing
