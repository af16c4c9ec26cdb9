/*
 * Checks when an access token counts as valid and what TokenManager leaves in its store. The token
 * tests build three-part strings by hand and compare them against a fixed clock, so the results
 * don't depend on the day they run. The store tests run each task to its end with waitFor, then
 * read MemorySecureStore directly: entries holds the current values and log the order of
 * operations. Some steps write to entries behind the manager's back, to set up states that its own
 * methods would not produce.
 */
#include <gtest/gtest.h>

#include "features/auth/data/token_manager.h"
#include "support/memory_secure_store.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

namespace {
// Puts the payload between a dummy header and signature, as unpadded base64url. The row 31 s ahead
// is accepted with these dummies, so the validity check can't depend on a real header or
// signature.
QString tokenWithPayload(const QByteArray& payload) {
  return "h." + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
         ".s";
}
// Writes exp as a bare JSON integer in whole seconds; the table below expects exp as text or as a
// decimal to be refused.
QString tokenExpiringAt(qint64 expSeconds) {
  return tokenWithPayload(QStringLiteral(R"({"sub":"u","exp":%1})").arg(expSeconds).toUtf8());
}
}  // namespace

// A token needs more than 30 seconds left: with now at n, n + 31 passes and n + 30 already fails.
// Every damaged form must give false rather than throw, including an exp too large to use as a
// time.
TEST(AccessToken, ExpiryBoundaryAndDamagedTokens) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  const qint64 n = now.toSecsSinceEpoch();
  struct Case {
    QString token;
    bool valid;
    const char* what;
  } cases[] = {
      {tokenExpiringAt(n + 31), true, "31 s ahead"},
      {tokenExpiringAt(n + 30), false, "30 s ahead"},
      {tokenExpiringAt(n - 100), false, "past"},
      {"a.b", false, "two parts"},
      {"a.b.c.d", false, "four parts"},
      {"h.!!!.s", false, "bad base64"},
      {tokenWithPayload("not json"), false, "payload not JSON"},
      {tokenWithPayload("[1]"), false, "payload not an object"},
      {tokenWithPayload(R"({"exp":1800000000.5})"), false, "decimal exp"},
      {tokenWithPayload(R"({"exp":"1800000000"})"), false, "exp as text"},
      {tokenWithPayload(R"({"exp":9223372036854775807})"), false, "exp out of range"},
      {tokenWithPayload(R"({"exp":null})"), false, "exp null"},
      {tokenWithPayload("\xff\xfe"), false, "payload not UTF-8"},
  };
  // The streamed text names the failing row, since all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(accessTokenIsValid(c.token, now), c.valid) << c.what;
}

TEST(TokenManager, UserRecordRememberMeAndWipe) {
  tarnek::testing::MemorySecureStore store;
  TokenManager tokens(store);
  UserDto user{"1", "a@b.c", "user"};
  ASSERT_TRUE(tt::waitFor(tokens.saveUser(user)).isSuccess());
  EXPECT_EQ(tt::waitFor(tokens.getUser()).value(), user);

  // Damages the saved record in place. Reading it must still succeed, with an empty value, and
  // must remove the entry so that the next read doesn't meet it again.
  store.entries["current_user"] = "{broken";
  EXPECT_FALSE(tt::waitFor(tokens.getUser()).value());
  EXPECT_FALSE(store.entries.contains("current_user")) << "an unreadable record is deleted";

  // Nothing has written remember_me yet, so this reads the default; the next step stores an
  // explicit "false" to show that it overrides it.
  EXPECT_TRUE(tt::waitFor(tokens.getRememberMe()).value()) << "no value counts as on";
  store.entries["remember_me"] = "false";
  EXPECT_FALSE(tt::waitFor(tokens.getRememberMe()).value());

  // A session wipe drops the install and device ids along with the tokens, and keeps just the
  // biometric choice with its value unchanged, here "false".
  store.entries = {{"access_token", "a"}, {"refresh_token", "r"}, {"install_id", "i"},
                   {"tarnek_device_id", "d"}, {"biometric_enabled", "false"}};
  ASSERT_TRUE(tt::waitFor(tokens.wipeSession()).isSuccess());
  EXPECT_EQ(store.entries, (QMap<QString, QString>{{"biometric_enabled", "false"}}));
  store.entries = {{"access_token", "a"}};
  ASSERT_TRUE(tt::waitFor(tokens.wipeSession()).isSuccess());
  EXPECT_TRUE(store.entries.isEmpty()) << "no biometric value, none written back";

  // Unlike the wipe, clearAll removes four named keys and leaves the rest, so install_id survives
  // here.
  store.entries = {{"access_token", "a"}, {"refresh_token", "r"}, {"current_user", "u"}, {"remember_me", "true"},
                   {"biometric_enabled", "true"}, {"install_id", "i"}};
  // Drops what the earlier steps logged, because the next check compares the whole log, order
  // included.
  store.log.clear();
  ASSERT_TRUE(tt::waitFor(tokens.clearAll()).isSuccess());
  EXPECT_EQ(store.log, (QStringList{"remove:access_token", "remove:refresh_token", "remove:current_user",
                                    "remove:remember_me"}));
  // QMap returns its keys sorted, so the expected list must be in alphabetical order.
  EXPECT_EQ(store.entries.keys(), (QStringList{"biometric_enabled", "install_id"}));
}

// A token goes into the Authorization header: one holding a line break or another control
// character is refused and nothing of the pair is stored.
TEST(TokenManager, TokensWithControlCharactersAreNotStored) {
  // The NUL row gives its length, 3, explicitly; without it the string would end at the NUL and
  // become a plain "a".
  const struct {
    const char* what;
    QString access;
    QString refresh;
    bool stored;
  } cases[] = {
      {"ordinary", "eyJ.a-b_c.d", "r-1", true},
      {"non-ASCII letters are not controls", QStringLiteral("tók"), "r", true},
      {"CR LF in the access token", "a\r\nX-Injected: 1", "r", false},
      {"LF in the refresh token", "a", "r\n", false},
      {"NUL", QString::fromUtf16(u"a\u0000b", 3), "r", false},
      {"TAB", "a\tb", "r", false},
      {"DEL", "a\x7f", "r", false},
      {"C1 next line", QStringLiteral("a\u0085"), "r", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    tarnek::testing::MemorySecureStore store;
    // An old pair is stored first, so a refused save can be told from one that wrote or erased
    // half of the pair. In the row with a bad refresh token the access token is fine, yet it must
    // not be written either.
    store.entries = {{"access_token", "old-a"}, {"refresh_token", "old-r"}};
    TokenManager tokens(store);
    const auto saved = tt::waitFor(tokens.saveTokens(c.access, c.refresh));
    EXPECT_EQ(saved.isSuccess(), c.stored);
    if (c.stored) {
      EXPECT_EQ(store.entries["access_token"], c.access);
      EXPECT_EQ(store.entries["refresh_token"], c.refresh);
    } else {
      EXPECT_EQ(saved.error().code(), "INTERNAL_ERROR");
      EXPECT_EQ(store.entries["access_token"], "old-a");
      EXPECT_EQ(store.entries["refresh_token"], "old-r");
    }
  }
}
