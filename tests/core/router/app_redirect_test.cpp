/*
 * Checks the navigation rules as a table of one-step redirects, then the function that follows
 * such redirects until a location stays put. While the session is being restored, the requested
 * location travels inside the `volver` query value and must come back unchanged afterwards. Since
 * that depends on exact encoding, the location parser and writer are tested here as well, together
 * with the stored onboarding flag that picks the first page for signed-out users.
 */
#include <gtest/gtest.h>

#include "core/router/app_redirect.h"
#include "core/router/location.h"
#include "support/memory_kv_box.h"

namespace tarnek {
namespace {

constexpr auto kInitial = AuthStatus::initial;
constexpr auto kOut = AuthStatus::unauthenticated;
constexpr auto kIn = AuthStatus::authenticated;

// Status and the signed-in flag are separate inputs, so rows can make them disagree and show which
// one a rule uses.
struct Case {
  const char* location;
  AuthStatus status;
  bool signedIn;
  bool onboarded;
  UserRole role;
  std::optional<QString> expected;  // absent: stay
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.location; }

class AppRedirectTable : public ::testing::TestWithParam<Case> {};

TEST_P(AppRedirectTable, Redirects) {
  const Case& c = GetParam();
  // The onboarding state is passed as a function, not a value. It refers to the test parameter,
  // which outlives the call.
  const RedirectContext context{c.status, c.signedIn, [&] { return c.onboarded; }, c.role};
  EXPECT_EQ(appRedirect(QString::fromUtf8(c.location), context), c.expected);
}

// An empty optional means no redirect, which differs from a redirect to the same location.
const std::optional<QString> kStay;
const QString kToLogin = QStringLiteral("/auth/login");

// Prefix rules compare plain text, so /authx, /redeemX and /managex count as matches, while
// /welcomeX and /account/plansx miss their exact rules. In the nested `volver` row, %252F decodes
// once to %2F, so the value is itself a /restaurando location; returning there would wait again,
// so the answer is home. /restaurandox is turned away in the same manner. A value beginning with
// two slashes would name another host, so it is not local.
INSTANTIATE_TEST_SUITE_P(
    Rules, AppRedirectTable,
    ::testing::Values(
        // Restoring: every location waits on /restaurando with the whole location as `volver`.
        Case{"/redeem/AB?auto=1&x=1", kInitial, true, true, UserRole::user,
             "/restaurando?volver=%2Fredeem%2FAB%3Fauto%3D1%26x%3D1"},
        Case{"/", kInitial, false, false, UserRole::user, "/restaurando?volver=%2F"},
        Case{"/auth/login", kInitial, false, false, UserRole::admin, "/restaurando?volver=%2Fauth%2Flogin"},
        Case{"/restaurando?volver=%2Fservers", kInitial, true, true, UserRole::user, kStay},
        // Restoring over: back to `volver` when it is a safe local location, else home.
        Case{"/restaurando?volver=%2Fredeem%2FAB%3Fauto%3D1%26x%3D1", kIn, true, true, UserRole::user,
             "/redeem/AB?auto=1&x=1"},
        Case{"/restaurando", kIn, true, true, UserRole::user, "/"},
        Case{"/restaurando?volver=", kIn, true, true, UserRole::user, "/"},
        Case{"/restaurando?volver=%2Frestaurando%3Fvolver%3D%252F", kIn, true, true, UserRole::user, "/"},
        Case{"/restaurando?volver=%2Frestaurandox", kOut, false, true, UserRole::user, "/"},
        Case{"/restaurando?volver=%2F%2Fevil.example%2Fx", kIn, true, true, UserRole::user, "/"},
        Case{"/restaurando?volver=https%3A%2F%2Fevil.example", kIn, true, true, UserRole::user, "/"},
        Case{"/restaurando?volver=servers", kIn, true, true, UserRole::user, "/"},
        // Signed out: sign-in pages, redeem pages (a prefix) and exactly /welcome stay.
        Case{"/", kOut, false, true, UserRole::user, kToLogin},
        Case{"/", kOut, false, false, UserRole::user, "/welcome"},
        Case{"/account/devices", kOut, false, false, UserRole::user, "/welcome"},
        Case{"/auth/register?redeem=AB", kOut, false, false, UserRole::user, kStay},
        Case{"/authx", kOut, false, true, UserRole::user, kStay},
        Case{"/redeem", kOut, false, false, UserRole::user, kStay},
        Case{"/redeemX", kOut, false, false, UserRole::user, kStay},
        Case{"/redeem/AB?auto=1", kOut, false, true, UserRole::user, kStay},
        Case{"/welcome", kOut, false, false, UserRole::user, kStay},
        Case{"/welcome/x", kOut, false, true, UserRole::user, kToLogin},
        Case{"/welcomeX", kOut, false, false, UserRole::user, "/welcome"},
        Case{"/", AuthStatus::loading, false, true, UserRole::user, kToLogin},
        // Signed in: off the sign-in pages and the welcome page.
        Case{"/auth/login", kIn, true, true, UserRole::user, "/"},
        Case{"/auth/voucher?code=Z", kIn, true, true, UserRole::user, "/"},
        Case{"/welcome", kIn, true, true, UserRole::user, "/"},
        Case{"/servers", kIn, true, true, UserRole::user, kStay},
        // The signed-in flag decides, not the status.
        Case{"/servers", kOut, true, true, UserRole::user, kStay},
        Case{"/servers", kIn, false, true, UserRole::user, kToLogin},
        // Plans and manual payment lead to redemption (exact paths).
        Case{"/account/plans", kIn, true, true, UserRole::user, "/redeem"},
        Case{"/account/manual-payment?x=1", kIn, true, true, UserRole::user, "/redeem"},
        Case{"/account/plansx", kIn, true, true, UserRole::user, kStay},
        Case{"/account/devices", kIn, true, true, UserRole::user, kStay},
        // Management only for admin and seller (a prefix).
        Case{"/manage/client/7", kIn, true, true, UserRole::user, "/"},
        Case{"/managex", kIn, true, true, UserRole::user, "/"},
        Case{"/manage/client/7", kIn, true, true, UserRole::seller, kStay},
        Case{"/manage", kIn, true, true, UserRole::admin, kStay}));

TEST(AppRedirectTest, RestoringRoundTripReturnsToTheExactLocation) {
  RedirectContext context{kInitial, true, [] { return true; }, UserRole::seller};
  const QString requested = QStringLiteral("/redeem/AB?auto=1&x=1");
  const auto waiting = appRedirect(requested, context);
  ASSERT_TRUE(waiting.has_value());
  // Reading the value back through the parser shows that its own ? and & were encoded; otherwise
  // x=1 would have become a separate parameter of the waiting page.
  EXPECT_EQ(Location::parse(*waiting).queryValue("volver"), requested);
  // The status is the one thing that changes, as when a restore ends. The waiting location then
  // leads to the requested one, which a signed-in user may stay on.
  context.status = kIn;
  EXPECT_EQ(resolveRedirects(*waiting, context), requested);
}

TEST(AppRedirectTest, ChainsAreFollowedAndLoopsStop) {
  const RedirectContext in{kIn, true, [] { return true; }, UserRole::user};
  // /restaurando → /auth/login → /.
  EXPECT_EQ(resolveRedirects("/restaurando?volver=%2Fauth%2Flogin", in), "/");
  // The first step restores /account/plans and the second applies the rule that sends plans to
  // /redeem.
  EXPECT_EQ(resolveRedirects("/restaurando?volver=%2Faccount%2Fplans", in), "/redeem");
  // A location that needs no redirect is returned itself; an empty result is kept for loops.
  EXPECT_EQ(resolveRedirects("/servers", in), "/servers");
  // A chain longer than the limit counts as a loop.
  EXPECT_EQ(resolveRedirects("/restaurando?volver=%2Fauth%2Flogin", in, 1), std::nullopt);
  // The limit counts redirects followed. This chain has two, to /auth/login and then to /, so 2 is
  // just enough while 1 gives no value.
  EXPECT_EQ(resolveRedirects("/restaurando?volver=%2Fauth%2Flogin", in, 2), "/");
}

TEST(AppRedirectTest, OnboardedReadsTheSettingsBox) {
  testing::MemoryKeyValueBox settings;
  // A missing entry means not onboarded. Below, "yes" does not count either, but "true" does.
  EXPECT_FALSE(readOnboarded(&settings));
  ASSERT_TRUE(settings.putText("onboarded", "yes").isSuccess());
  EXPECT_FALSE(readOnboarded(&settings));
  ASSERT_TRUE(settings.putText("onboarded", "true").isSuccess());
  EXPECT_TRUE(readOnboarded(&settings));
  // A closed box counts as done: the user goes to sign-in, not to the welcome screen.
  testing::MemoryKeyValueBox closed;
  closed.open = false;
  EXPECT_TRUE(readOnboarded(&closed));
  const RedirectContext out{kOut, false, [&] { return readOnboarded(&closed); }, UserRole::user};
  // With a readable but empty box the same request would lead to /welcome, as the table shows for
  // users not yet onboarded.
  EXPECT_EQ(appRedirect("/", out), "/auth/login");
}

TEST(LocationTest, ParsesPathAndDecodesQuery) {
  // The path loses its trailing slash, and the first of two x values wins. A name without an
  // equals sign is present with empty text, whereas an absent name gives no value.
  const auto loc = Location::parse("/redeem/AB/?auto=1&x=a%20b&flag&x=2");
  EXPECT_EQ(loc.path(), "/redeem/AB");
  EXPECT_EQ(loc.queryValue("auto"), "1");
  EXPECT_EQ(loc.queryValue("x"), "a b");
  EXPECT_EQ(loc.queryValue("flag"), "");
  EXPECT_FALSE(loc.queryValue("missing").has_value());
  // An empty path becomes /, so route rules need no separate case for it.
  EXPECT_EQ(Location::parse("").path(), "/");
  EXPECT_EQ(Location::parse("?a=1").path(), "/");
  // A plus sign stays a plus sign and is not read as a space, so a+b%2Bc gives a+b+c.
  EXPECT_EQ(Location::parse("/x?v=a+b%2Bc").queryValue("v"), "a+b+c");
  // The writer encodes +, & and =, so the value cannot break into several parameters when read
  // again.
  EXPECT_EQ(Location::parse("/").withQuery("v", "a+b&c=d").toString(), "/?v=a%2Bb%26c%3Dd");
}

}  // namespace
}  // namespace tarnek
