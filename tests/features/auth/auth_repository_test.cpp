/*
 * Runs the auth repository against scripted HTTP answers and checks the request bodies it sends
 * and what it leaves in the secure store and the flag box. Sign-in calls store tokens,
 * restoreSession later decides from those entries whether the user is still signed in, and logout
 * clears them. The session_proven_this_install flag links these steps: it lets an expired session
 * continue while the service cannot be reached. The clock is the test scheduler's, so token expiry
 * does not depend on real time.
 */
#include <gtest/gtest.h>

#include "core/network/api_client_fixture.h"
#include "features/auth/data/auth_repository_impl.h"

using namespace tarnek;
using tarnek::testing::FakeAnswer;

namespace {

// Used both inside replies and as the stored current_user entry, so it must remain a complete,
// readable user object.
constexpr char kUser[] = R"({"id":"u1","email":"ana@example.com","role":"user"})";

// The user is pasted in as raw JSON. The names A2 and R2 set the new tokens apart from those the
// tests store beforehand.
QByteArray authReply() {
  return QByteArray(R"({"data":{"access_token":"A2","refresh_token":"R2","token_type":"Bearer","expires_in":900,"user":)") +
         kUser + "}}";
}

class AuthRepositoryTest : public tarnek::testing::ApiClientTest {
 protected:
  // Builds a token in JWT form whose payload carries just the expiry, counted from the test clock;
  // -10 gives one that ended ten seconds ago. JWT parts use the URL alphabet of Base64 without
  // padding, hence the two options.
  QString token(qint64 secondsAhead) const {
    const qint64 exp = scheduler.nowUtc().toSecsSinceEpoch() + secondsAhead;
    const QByteArray payload = QStringLiteral(R"({"exp":%1})").arg(exp).toUtf8();
    return "h." + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
           ".s";
  }
  // Gives the latest body sent to the path, so a test can call it repeatedly. At least one request
  // must have been sent, as back() is invalid on an empty list.
  QByteArray bodyOf(const char* path) const { return transport->sentTo("POST", path).back().body; }

  tarnek::testing::MemoryKeyValueBox flags{"settings_flags", BoxValueType::Bool};
  // Declared after flags because it is built from it; members are initialised in declaration
  // order.
  AuthRepositoryImpl repo{*client, store, flags, [this] { return scheduler.nowUtc(); }};
};

TEST_F(AuthRepositoryTest, RequestBodiesAndNormalisation) {
  transport->script("POST", "/auth/email-code/verify", {FakeAnswer::json(200, authReply())});
  transport->script("POST", "/auth/login-with-code", {FakeAnswer::json(200, authReply())});
  transport->script("POST", "/auth/email-code/request", {FakeAnswer::json(200, R"({"data":{}})")});
  transport->script("POST", "/auth/login", {FakeAnswer::json(200, authReply())});

  ASSERT_TRUE(run(repo.loginWithEmailCode(" 12-34 56 ", "  Ana@Example.COM ")).isSuccess());
  // The address is trimmed and lower-cased, and the code loses its spaces and hyphen: " 12-34 56 "
  // becomes 123456. A voucher code, below, is trimmed and upper-cased but keeps its hyphen.
  EXPECT_EQ(bodyOf("/auth/email-code/verify"), R"({"email":"ana@example.com","code":"123456"})");
  ASSERT_TRUE(run(repo.loginWithVoucherCode("  abcd-9x ")).isSuccess());
  EXPECT_EQ(bodyOf("/auth/login-with-code"), R"({"code":"ABCD-9X"})");
  // The email sign-in above has already stored an access token, so a missing header here is not
  // due to an empty store.
  EXPECT_FALSE(http::headerValue(transport->sentTo("POST", "/auth/login-with-code").back().headers, "Authorization"))
      << "the path contains /auth/login: no bearer even with a stored token";
  // The reply has no message, which gives empty text and not a failure.
  EXPECT_EQ(run(repo.requestEmailCode(" X@Y.Z")).value(), "");
  EXPECT_EQ(bodyOf("/auth/email-code/request"), R"({"email":"x@y.z"})");
  // A password may consist of spaces, so trimming it would change what the user typed.
  ASSERT_TRUE(run(repo.login(" ana@example.com", "   ", true)).isSuccess());
  EXPECT_EQ(bodyOf("/auth/login"), R"({"email":" ana@example.com","password":"   "})") << "sent unchanged";
  EXPECT_EQ(flags.values.value("session_proven_this_install").toBool(), true);
  EXPECT_EQ(store.entries.value("remember_me"), "true");
}

TEST_F(AuthRepositoryTest, CodeSignInDoesNotProveTheInstall) {
  transport->script("POST", "/auth/login-with-code", {FakeAnswer::json(200, authReply())});
  ASSERT_TRUE(run(repo.loginWithVoucherCode("ABCD")).isSuccess());
  // Without this flag the session is not carried over an expired token while offline, although the
  // voucher sign-in itself stores tokens as usual.
  EXPECT_FALSE(flags.values.contains("session_proven_this_install"));
  EXPECT_TRUE(repo.isAuthenticated());
  EXPECT_EQ(store.entries.value("access_token"), "A2");
}

TEST_F(AuthRepositoryTest, RegisterBody) {
  transport->script("POST", "/auth/register",
                    {FakeAnswer::json(201, R"({"data":{"user_id":"u9","email":"n@e.w","email_verified":false,"message":"ok"}})")});
  ASSERT_TRUE(run(repo.registerAccount("n@e.w", "password1", std::nullopt)).isSuccess());
  const auto body = *json::parse(bodyOf("/auth/register"));
  // Keys are collected in document order. referral_code is missing because no value was passed,
  // while the empty text passed further down is sent as an empty string.
  std::vector<std::string> keys;
  for (const auto& [k, v] : body.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"email", "password", "device_fingerprint_hash", "attribution"}));
  // 64 characters is the length of a SHA-256 digest in hex.
  EXPECT_EQ(body["device_fingerprint_hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(json::dump(body["attribution"]), R"({"channel":"directa"})");
  EXPECT_FALSE(repo.isAuthenticated()) << "a registration never signs in";

  ASSERT_TRUE(run(repo.registerAccount("n@e.w", "password1", QString(""))).isSuccess());
  EXPECT_EQ(json::dump((*json::parse(bodyOf("/auth/register")))["referral_code"]), R"("")");
}

TEST_F(AuthRepositoryTest, SecondFactorAndIncompleteReplies) {
  transport->script("POST", "/auth/login", {FakeAnswer::json(200, R"({"data":{"requires_2fa":true,"temp_token":"T"}})")});
  // A pending second factor is answered as a failure, and its details carry the temporary token
  // that the caller must pass to verify2fa.
  auto twoFactor = run(repo.login("a@b.c", "pw", true));
  ASSERT_TRUE(twoFactor.isFailure());
  EXPECT_EQ(twoFactor.error().code(), "REQUIRES_2FA");
  EXPECT_EQ(twoFactor.error().message(), "2FA requerido");
  EXPECT_EQ(json::dump(*twoFactor.error().details()), R"({"temp_token":"T"})");
  EXPECT_TRUE(store.entries.isEmpty());

  transport->script("POST", "/auth/login",
                    {FakeAnswer::json(200, QByteArray(R"({"data":{"access_token":"A","user":)") + kUser + "}}")});
  // The refresh token is needed for a complete session, so even the valid access token in this
  // reply must not be stored.
  auto incomplete = run(repo.login("a@b.c", "pw", true));
  EXPECT_EQ(incomplete.error().code(), "INTERNAL_ERROR");
  EXPECT_TRUE(store.entries.isEmpty()) << "a reply without the refresh token stores nothing";
  EXPECT_FALSE(repo.isAuthenticated());

  transport->script("POST", "/auth/2fa/verify", {FakeAnswer::json(200, authReply())});
  ASSERT_TRUE(run(repo.verify2fa("123456", "T")).isSuccess());
  // The arguments are the code and then the temporary token, but the body lists the token first.
  EXPECT_EQ(bodyOf("/auth/2fa/verify"), R"({"temp_token":"T","code":"123456"})");
  EXPECT_EQ(flags.values.value("session_proven_this_install").toBool(), true);
}

// Restore at start-up, including the offline grace.
struct RestoreCase {
  // Becomes part of the test name through the generator below the table, so it must be unique and
  // made of letters, digits or underscores.
  const char* name;
  int tokenSecondsAhead;       // 0: no access token
  bool refreshStored;
  bool userStored;
  bool proven;
  std::vector<FakeAnswer> refreshAnswers;
  std::vector<FakeAnswer> meAnswers;
  // Expected both as the answer of restoreSession and as the signed-in state afterwards.
  bool restored;
  // Checked through the refresh token; while it remains, a later start can try again.
  bool tokensKept;
};

// By name: gtest's byte dump of the struct would read its padding.
void PrintTo(const RestoreCase& c, std::ostream* os) { *os << c.name; }

// The parameter interface is added separately because the fixture already derives from gtest's
// Test; TestWithParam would bring in a second copy of that base.
class RestoreTest : public AuthRepositoryTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, Table) {
  const auto& c = GetParam();
  // Zero means that no token is stored, so a token expiring at this very second cannot be
  // expressed in the table.
  if (c.tokenSecondsAhead != 0) store.entries["access_token"] = token(c.tokenSecondsAhead);
  if (c.refreshStored) store.entries["refresh_token"] = "R1";
  if (c.userStored) store.entries["current_user"] = kUser;
  if (c.proven) flags.values["session_proven_this_install"] = true;
  transport->script("POST", "/auth/refresh", c.refreshAnswers);
  transport->script("GET", "/users/me", c.meAnswers);
  auto restored = run(repo.restoreSession());
  ASSERT_TRUE(restored.isSuccess());
  EXPECT_EQ(restored.value(), c.restored);
  EXPECT_EQ(repo.isAuthenticated(), c.restored);
  EXPECT_EQ(store.entries.contains("refresh_token"), c.tokensKept);
}

// A connection failure says nothing about the session, so the tokens are kept. The 401 below is a
// definite refusal and clears them, even on a proven install with a stored user.
const FakeAnswer kOffline = FakeAnswer::failure(http::ErrorKind::ConnectionError);
const FakeAnswer kRejected = FakeAnswer::json(401, R"({"error":{"code":"INVALID_REFRESH_TOKEN","message":"x"}})");

// An expired token survives being offline when the install is proven and a user is stored; without
// either one the session is not restored, but its tokens stay. A valid token needs no proof, yet
// without a stored user the profile must be fetched, and that fails while the service is down. In
// ExpiredRefreshed the token has 30 seconds left and a successful refresh is scripted.
INSTANTIATE_TEST_SUITE_P(
    OfflineGrace, RestoreTest,
    ::testing::Values(
        RestoreCase{"ValidTokenStoredUser", 3600, true, true, false, {}, {}, true, true},
        RestoreCase{"ValidTokenNoUserServiceDown", 3600, true, false, true, {}, {kOffline}, false, true},
        RestoreCase{"ExpiredOfflineProvenWithUser", -10, true, true, true, {kOffline}, {}, true, true},
        RestoreCase{"ExpiredOfflineNotProven", -10, true, true, false, {kOffline}, {}, false, true},
        RestoreCase{"ExpiredOfflineProvenNoUser", -10, true, false, true, {kOffline}, {kOffline}, false, true},
        RestoreCase{"ExpiredRejected", -10, true, true, true, {kRejected}, {}, false, false},
        RestoreCase{"ExpiredRefreshed", 30, true, true, false, {FakeAnswer::json(200, authReply())}, {}, true, true},
        RestoreCase{"NothingStored", 0, false, false, true, {}, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AuthRepositoryTest, RememberMeOffClearsTheSession) {
  // The token is valid for another hour and the user is stored, so remember_me is what ends this
  // session.
  store.entries = {{"access_token", token(3600)}, {"refresh_token", "R"}, {"current_user", kUser},
                   {"remember_me", "false"}, {"biometric_enabled", "true"}};
  flags.values["session_proven_this_install"] = true;
  EXPECT_FALSE(run(repo.restoreSession()).value());
  // The remember_me entry goes too; the biometric setting is the one entry left.
  EXPECT_EQ(store.entries.keys(), QStringList{"biometric_enabled"});
  // Here the proof is removed along with the session, whereas logout in the next test keeps it.
  EXPECT_FALSE(flags.values.contains("session_proven_this_install"));
}

TEST_F(AuthRepositoryTest, LogoutKeepsOnlyTheBiometricSetting) {
  store.entries = {{"access_token", "A"}, {"refresh_token", "R"}, {"install_id", "i"},
                   {"tarnek_wg_private_key", "k"}, {"biometric_enabled", "false"}};
  flags.values["session_proven_this_install"] = true;
  ASSERT_TRUE(run(repo.logout()).isSuccess());
  // The whole map is compared, so the install id and tunnel key must be gone as well, and the
  // biometric value must be unchanged.
  EXPECT_EQ(store.entries, (QMap<QString, QString>{{"biometric_enabled", "false"}}));
  EXPECT_TRUE(flags.values.contains("session_proven_this_install")) << "survives sign-out";
}

}  // namespace
