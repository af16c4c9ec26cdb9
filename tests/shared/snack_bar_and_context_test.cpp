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
  for (auto kind : {SnackBarController::Kind::error, SnackBarController::Kind::success}) {
    bars.show(QStringLiteral("hola"), kind);
    EXPECT_TRUE(bars.visible());
    scheduler.advance(Millis(3999));
    EXPECT_TRUE(bars.visible());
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
  scheduler.advance(Millis(2500));
  EXPECT_FALSE(bars.visible());
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST(ScreenContextTest, ErrorsAndSnackBarsUseTheActiveTexts) {
  ManualScheduler scheduler;
  SnackBarController bars(scheduler);
  const AppLocalizations* l10n = &AppLocalizations::spanish();
  ScreenContext context([&]() -> const AppLocalizations& { return *l10n; }, bars, nullptr);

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
  context.cerrarPantalla(QStringLiteral("/settings"));
  EXPECT_EQ(router.location(), "/");
  context.cerrarPantalla(QStringLiteral("/settings"));
  EXPECT_EQ(router.location(), "/settings");
}

}  // namespace
}  // namespace tarnek
