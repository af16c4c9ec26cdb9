/*
 * Runs the snack bar controller and the screen context on a manual scheduler, so display times are
 * checked to the millisecond without waiting. Each test builds its own scheduler and controller,
 * shows a message, then moves virtual time, the session user or the route and reads what is left
 * on screen. The context tests send their texts through the same controller, and the last one adds
 * a real router. The scheduler is declared before the controller built on it, so it is destroyed
 * after it.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/router/app_router.h"
#include "shared/extensions/context_extensions.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek {
namespace {

TEST(SnackBarControllerTest, EverySnackBarClosesAfterFourSeconds) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  // Both kinds go through one controller, so the second round also proves that a closed bar can be
  // shown again.
  for (auto kind : {SnackBarController::Kind::error, SnackBarController::Kind::success}) {
    bars.show(QStringLiteral("hola"), kind);
    EXPECT_TRUE(bars.visible());
    scheduler.advance(Millis(3999));
    EXPECT_TRUE(bars.visible());
    // This step lands exactly on 4000 ms: a timer that is one millisecond early or late fails one
    // of the two checks.
    scheduler.advance(Millis(1));
    EXPECT_FALSE(bars.visible());
  }
}

TEST(SnackBarControllerTest, ASecondSnackBarReplacesTheFirstAndGetsItsFullTime) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  bars.show(QStringLiteral("primero"));
  scheduler.advance(Millis(3000));
  bars.show(QStringLiteral("segundo"), SnackBarController::Kind::error);
  EXPECT_EQ(bars.text(), "segundo");
  EXPECT_EQ(bars.kindName(), "error");
  scheduler.advance(Millis(1500));  // the first one's time is over; the second stays
  EXPECT_TRUE(bars.visible());
  // The second bar was shown at 3000, so 1500 + 2500 brings it to its own 4000 ms, at 7000
  // overall.
  scheduler.advance(Millis(2500));
  EXPECT_FALSE(bars.visible());
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A message is shown while `before` holds the session; then the session passes to `after`.
struct SessionCase {
  const char* name;
  // An empty user, here or in `after`, means that nobody is signed in.
  const char* before;
  const char* after;
  bool stays;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const SessionCase& c, std::ostream* os) { *os << c.name; }

class SnackBarSessionTest : public ::testing::TestWithParam<SessionCase> {};

TEST_P(SnackBarSessionTest, AMessageLeavesWithTheUserItWasShownTo) {
  const SessionCase& c = GetParam();
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  bars.setSessionUser(QString::fromLatin1(c.before));
  bars.show(QStringLiteral("Se ha cancelado la eliminación de tu cuenta."));
  bars.setSessionUser(QString::fromLatin1(c.after));
  EXPECT_EQ(bars.visible(), c.stays);
  // A dropped message leaves no timer behind; a kept one still closes on time.
  scheduler.advance(SnackBarController::kDisplayTime);
  EXPECT_FALSE(bars.visible());
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

// A message is dropped only when a signed-in user gives way to somebody else or to nobody. Going
// from nobody to a user keeps it. The names become part of the test names, so they must be unique
// and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sessions, SnackBarSessionTest,
    ::testing::Values(SessionCase{"sign_out", "usr_demo", "", false},
                      SessionCase{"another_account_takes_over", "usr_demo", "usr_leaving", false},
                      SessionCase{"same_user_again", "usr_demo", "usr_demo", true},
                      SessionCase{"sign_in_after_a_message_on_the_sign_in_page", "", "usr_demo", true},
                      SessionCase{"nobody_signed_in_throughout", "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SnackBarControllerTest, AMessageShownAfterTheSignOutStays) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  bars.setSessionUser(QStringLiteral("usr_demo"));
  bars.show(QStringLiteral("hola"));
  bars.setSessionUser(QString());
  bars.show(QStringLiteral("Tu sesión ha caducado."), SnackBarController::Kind::error);
  // Empty to empty is no change of user, so repeating the sign-out must not take the new message
  // away.
  bars.setSessionUser(QString());
  EXPECT_TRUE(bars.visible());
  EXPECT_EQ(bars.text(), "Tu sesión ha caducado.");
}

TEST(ScreenContextTest, ErrorsAndSnackBarsUseTheActiveTexts) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  const AppLocalizations* l10n = &AppLocalizations::spanish();
  // The lambda reads the pointer on every call, so reassigning `l10n` switches the language
  // without building a new context.
  ScreenContext context([&]() -> const AppLocalizations& { return *l10n; }, bars, nullptr);

  // The text comes from the code TIMEOUT; the error's own message "x" is not shown.
  context.showAppError(AppError(QStringLiteral("TIMEOUT"), QStringLiteral("x")));
  EXPECT_EQ(bars.text(), "La conexión tardó demasiado.");
  EXPECT_EQ(bars.kindName(), "error");
  l10n = &AppLocalizations::english();
  EXPECT_EQ(context.errorText(AppError(QStringLiteral("TIMEOUT"), QStringLiteral("x"))), "The connection took too long.");
  context.showSuccessSnackBar(QStringLiteral("Done"));
  EXPECT_EQ(bars.kindName(), "success");
  context.showSnackBar(QStringLiteral("Plain"));
  EXPECT_EQ(bars.kindName(), "normal");
}

TEST(ScreenContextTest, CerrarPantallaGoesToTheFallbackWhenNothingIsBelow) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  AppRouter router({[] { return AuthStatus::authenticated; }, [] { return true; }, [] { return true; }},
                   UserRole::user);
  router.start();
  ScreenContext context([]() -> const AppLocalizations& { return AppLocalizations::spanish(); }, bars, &router);
  router.go(QStringLiteral("/auth/voucher"));  // signed in: lands on home
  router.push(QStringLiteral("/redeem?code=AB"));
  // Home lies below the redeem page, so the first close goes back to it and ignores the fallback.
  // The second close starts from home with nothing below and therefore uses the fallback.
  context.cerrarPantalla(QStringLiteral("/settings"));
  EXPECT_EQ(router.location(), "/");
  context.cerrarPantalla(QStringLiteral("/settings"));
  EXPECT_EQ(router.location(), "/settings");
}

}  // namespace
}  // namespace tarnek
