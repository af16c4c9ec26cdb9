/*
 * Checks that the delete-account page lives in the settings branch inside the shell, whether it is
 * pushed from the settings page or opened directly. The session callbacks return constants for a
 * signed-in, onboarded user, so no redirect interferes.
 */
#include <gtest/gtest.h>

#include "core/router/app_router.h"

namespace tarnek {
namespace {

TEST(DeleteAccountRoute, IsAPageOfTheSettingsStackLeftByBack) {
  AppRouter router(RouterInputs{[] { return AuthStatus::authenticated; }, [] { return true; }, [] { return true; }},
                   UserRole::user);
  router.start();
  router.go("/settings");
  router.push("/settings/delete-account");
  ASSERT_TRUE(router.currentMatch().has_value());
  EXPECT_EQ(router.currentMatch()->route->name, "delete-account");
  EXPECT_EQ(router.branchStacks()[3], (QStringList{"/settings", "/settings/delete-account"}));
  EXPECT_TRUE(router.shellVisible());
  router.pop();
  EXPECT_EQ(router.location(), "/settings");

  // Leaves the settings branch first, so that the next call enters it from another tab.
  router.go("/");
  router.go("/settings/delete-account");  // reached directly: the settings page lies below it
  EXPECT_EQ(router.branchStacks()[3], (QStringList{"/settings", "/settings/delete-account"}));
  EXPECT_EQ(RouteTable(UserRole::user).locationOf("delete-account"), "/settings/delete-account");
}

}  // namespace
}  // namespace tarnek
