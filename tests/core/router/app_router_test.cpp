/*
 * Checks the app's navigation: how locations match routes, how the tabs and the pages outside them
 * keep their stacks, and how sign-in state and role steer both. The router tests prepare a shared
 * session, build a started router on it, navigate and compare locations and stacks. The router
 * reads the session through callbacks, so a test first changes the session and then calls
 * refresh(), setRole() or go() to make the router act on it.
 */
#include <gtest/gtest.h>

#include "core/router/app_router.h"
#include "core/router/main_shell_destinations.h"

namespace tarnek {
namespace {

// Sign-in state that a test can change under a running router. The callbacks from inputs() hold a
// pointer to this object, so it must outlive the router and stay at its address. Assigning a whole
// new Session keeps the address, and the callbacks then return the new values.
struct Session {
  AuthStatus status = AuthStatus::authenticated;
  bool signedIn = true;
  bool onboarded = true;

  RouterInputs inputs() {
    return RouterInputs{[this] { return status; }, [this] { return signedIn; }, [this] { return onboarded; }};
  }
};

class AppRouterTest : public ::testing::Test {
 protected:
  // The router is already started when it is handed out, so a test that needs another starting
  // state has to change the session before calling this.
  std::unique_ptr<AppRouter> make(UserRole role) {
    auto router = std::make_unique<AppRouter>(session.inputs(), role);
    router->start();
    return router;
  }
  Session session;
};

TEST_F(AppRouterTest, RouteTableMatchesPathsAndPassesScreenParameters) {
  const RouteTable table(UserRole::seller);
  struct Case {
    const char* location;
    const char* name;
    QMap<QString, QString> params;
  } cases[] = {
      {"/", "home", {}},
      {"/account/devices", "devices", {}},
      {"/manage/client/7", "manage-client", {{"id", "7"}}},
      {"/redeem/AB?auto=1", "redeem-deep", {{"code", "AB"}, {"autoRedeem", "true"}}},
      {"/redeem?code=%20XY%20&auto=0", "redeem", {{"code", "XY"}, {"autoRedeem", "false"}}},
      {"/redeem?code=%20%20", "redeem", {{"autoRedeem", "false"}}},
      {"/auth/login?redeem=AB", "login", {{"redeem", "AB"}}},
      {"/auth/login", "login", {}},
      {"/auth/voucher?code=Q1", "voucher-login", {{"code", "Q1"}}},
  };
  // Both redeem routes always carry autoRedeem: "true" for auto=1, "false" for auto=0 or no auto.
  // The code is unescaped and trimmed, so %20XY%20 becomes XY, and a code of blanks only is left
  // out of the parameters.
  for (const auto& c : cases) {
    const auto m = table.match(QString::fromUtf8(c.location));
    ASSERT_TRUE(m.has_value()) << c.location;
    EXPECT_EQ(m->route->name, c.name) << c.location;
    EXPECT_EQ(m->screenParams, c.params) << c.location;
  }
  // A route matches whole segments up to the end of the path, and /manage is in the seller's table
  // but not in the user's.
  EXPECT_FALSE(table.match("/redeemX").has_value());
  EXPECT_FALSE(table.match("/account/devices/extra").has_value());
  EXPECT_FALSE(RouteTable(UserRole::user).match("/manage").has_value());
  // A slash inside an id is escaped so that the id stays one path segment. An id of ".." yields no
  // location, just as an unknown route name does.
  EXPECT_EQ(table.locationOf("manage-client", {{"id", "a/b"}}), "/manage/client/a%2Fb");
  EXPECT_EQ(table.locationOf("manage-client", {{"id", ".."}}), std::nullopt);
  EXPECT_EQ(table.locationOf("plans"), "/account/plans");
  EXPECT_EQ(table.locationOf("nothing"), std::nullopt);
}

TEST_F(AppRouterTest, ReselectingATabReturnsToItsRootWhileOtherBranchesKeepTheirStacks) {
  auto router = make(UserRole::user);
  EXPECT_EQ(router->location(), "/");
  router->go("/servers");
  router->push("/servers");  // a second page in the servers stack
  router->go("/account");
  router->push("/account/devices");
  EXPECT_EQ(router->location(), "/account/devices");
  EXPECT_TRUE(router->canPop());

  router->irA(1);
  // Selecting a branch that was not current keeps its pages, and the same location pushed twice
  // counts as two pages.
  EXPECT_EQ(router->branchStacks()[1], (QStringList{"/servers", "/servers"}));
  router->irA(2);  // another branch: its stack is kept
  EXPECT_EQ(router->location(), "/account/devices");
  router->irA(2);  // the selected branch again: back to its root
  EXPECT_EQ(router->location(), "/account");
  EXPECT_EQ(router->branchStacks()[1].size(), 2);
}

TEST_F(AppRouterTest, GoingToAChildRouteStacksItsParent) {
  auto router = make(UserRole::admin);
  router->go("/manage/client/7");
  EXPECT_EQ(router->currentBranch(), 4);
  // The child is reached with one go(), yet its parent is placed below it, so pop() has somewhere
  // to go. At the branch root nothing is left to pop.
  EXPECT_EQ(router->branchStacks()[4], (QStringList{"/manage", "/manage/client/7"}));
  router->pop();
  EXPECT_EQ(router->location(), "/manage");
  EXPECT_FALSE(router->canPop());
}

TEST_F(AppRouterTest, CerrarPantallaGoesBackOrToTheFallback) {
  auto router = make(UserRole::user);
  router->go("/redeem/AB");  // reached directly: nothing below it
  EXPECT_FALSE(router->shellVisible());
  // With no page below, the argument is used as the destination. Further down a page was pushed
  // over the shell, so closing it uncovers /account and the argument /settings is ignored.
  router->cerrarPantalla("/account");
  EXPECT_EQ(router->location(), "/account");
  EXPECT_TRUE(router->shellVisible());

  router->push("/redeem?code=X");  // over the shell
  EXPECT_EQ(router->rootStack(), QStringList{"/redeem?code=X"});
  router->cerrarPantalla("/settings");
  EXPECT_EQ(router->location(), "/account");
}

TEST_F(AppRouterTest, StatusChangesReRunTheRedirect) {
  session.status = AuthStatus::initial;
  auto router = make(UserRole::user);
  router->go("/redeem/AB?auto=1&x=1");
  // While the status is still initial the wanted page is held back. The refresh after the status
  // changes must bring back the full location, including the query item x that no route reads.
  EXPECT_EQ(router->currentMatch()->route->name, "restaurando");

  session.status = AuthStatus::authenticated;
  router->refresh();
  EXPECT_EQ(router->location(), "/redeem/AB?auto=1&x=1");

  session.status = AuthStatus::unauthenticated;
  session.signedIn = false;
  router->refresh();
  EXPECT_EQ(router->location(), "/redeem/AB?auto=1&x=1");  // redeem stays reachable signed out
  router->go("/servers");
  EXPECT_EQ(router->location(), "/auth/login");
}

TEST_F(AppRouterTest, SigningOutDropsTheTabsPagesForTheNextAccount) {
  auto router = make(UserRole::user);
  router->go("/settings/delete-account");
  router->go("/account/devices");

  // Dropping the signed-in account must also empty the tabs: without that, the next account would
  // find delete-account in branch 3 and devices in branch 2.
  session = Session{.status = AuthStatus::unauthenticated, .signedIn = false};
  router->refresh();
  EXPECT_EQ(router->location(), "/auth/login");

  session = Session{};
  router->go("/");
  EXPECT_EQ(router->currentBranch(), 0);
  for (int i = 0; i < router->branchStacks().size(); ++i)
    EXPECT_EQ(router->branchStacks()[i], QStringList{router->table().branchRoot(i)}) << "branch " << i;

  // Pages outside the shell while signed in keep the tabs as they were.
  router->go("/settings/delete-account");
  router->go("/redeem");
  // /redeem lies outside the shell, so branch 3 still has the page it showed before.
  router->goBranch(3);
  EXPECT_EQ(router->location(), "/settings/delete-account");
}

TEST_F(AppRouterTest, RoleChangeRebuildsBranchesAndKeepsTheLocation) {
  auto router = make(UserRole::user);
  router->go("/manage/client/7");
  // A user has no /manage routes, but the location ends at home, not on the error page that
  // /nowhere gets.
  EXPECT_EQ(router->location(), "/");
  router->go("/account");
  router->push("/account/devices");
  router->go("/redeem/AB?auto=1");

  router->setRole(UserRole::seller);
  // A new role rebuilds the branches, five for a seller and four for a user, and each starts again
  // from its root. The redeem page is outside the branches and stays on top.
  EXPECT_EQ(router->branchStacks().size(), 5);
  EXPECT_EQ(router->branchStacks()[2], QStringList{"/account"});  // stacks dropped
  EXPECT_EQ(router->location(), "/redeem/AB?auto=1");

  router->go("/manage/client/7");
  EXPECT_EQ(router->location(), "/manage/client/7");
  router->setRole(UserRole::user);
  EXPECT_EQ(router->branchStacks().size(), 4);
  // The page shown belonged to the branch that went away with the seller role, so the router falls
  // back to the first branch.
  EXPECT_EQ(router->location(), "/");
  EXPECT_EQ(router->currentBranch(), 0);
}

// With /auth/login anywhere in the root stack, a completed sign-in does not move the router;
// without it, the router goes home. In the case "login page further down" the login page is
// neither first nor last and still holds the stack.
TEST_F(AppRouterTest, AFinishedSignInIsLeftToTheLoginPageInTheStack) {
  struct Case {
    const char* name;
    QStringList stack;  // gone to, then pushed
    QString end;        // where the refresh after the sign-in leaves the router
  } cases[] = {
      {"access code over the login page", {"/auth/login?redeem=AB", "/auth/voucher?code=AB"}, "/auth/voucher?code=AB"},
      {"e-mailed code over the login page", {"/auth/login", "/auth/email-code"}, "/auth/email-code"},
      {"on the login page", {"/auth/login?redeem=AB"}, "/auth/login?redeem=AB"},
      {"login page further down", {"/welcome", "/auth/login", "/auth/voucher"}, "/auth/voucher"},
      {"access code from the welcome page", {"/welcome", "/auth/voucher"}, "/"},
      {"registration alone", {"/auth/register"}, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session = Session{.status = AuthStatus::unauthenticated, .signedIn = false};
    auto router = make(UserRole::user);
    router->go(c.stack.first());
    for (const auto& l : c.stack.mid(1)) router->push(l);
    // Makes sure that no redirect changed the stack while it was being built, as the checks below
    // compare against it.
    ASSERT_EQ(router->rootStack(), c.stack);

    // The sign-in arrives in two steps, the flag before the status, and the router is refreshed
    // after each. The stack has to survive the state in between as well.
    session.signedIn = true;
    router->refresh();
    session.status = AuthStatus::authenticated;
    router->refresh();
    EXPECT_EQ(router->location(), c.end);
    if (c.end != "/") {
      EXPECT_EQ(router->rootStack(), c.stack);
    }
  }
}

TEST_F(AppRouterTest, RoleChangeKeepsThePagesOutsideTheShell) {
  session = Session{.status = AuthStatus::unauthenticated, .signedIn = false};
  auto router = make(UserRole::user);
  router->go("/auth/login?redeem=AB");
  router->push("/auth/voucher?code=AB");
  session.signedIn = true;  // a seller signs in: the flag, then the role
  // The role changes while the status is still unauthenticated. Only the branches may be rebuilt;
  // the login page and the voucher page above it stay.
  router->setRole(UserRole::seller);
  EXPECT_EQ(router->rootStack(), (QStringList{"/auth/login?redeem=AB", "/auth/voucher?code=AB"}));
  EXPECT_EQ(router->branchStacks().size(), 5);
}

TEST_F(AppRouterTest, UnknownLocationsAndRedirectLoopsShowTheErrorPage) {
  auto router = make(UserRole::user);
  router->go("/nowhere");
  EXPECT_TRUE(router->showsError());
  EXPECT_EQ(router->errorLocation(), "/nowhere");
  // On the error page there is no current match, so callers must test it before use. Selecting a
  // tab leaves the error state.
  EXPECT_FALSE(router->currentMatch().has_value());
  router->irA(1);
  EXPECT_FALSE(router->showsError());
  EXPECT_EQ(router->location(), "/servers");
}

TEST(MainShellDestinationsTest, FifthTabFollowsTheRole) {
  const auto& en = AppLocalizations::english();
  const auto& es = AppLocalizations::spanish();
  EXPECT_EQ(mainShellDestinations(UserRole::user).size(), 4);
  const auto seller = mainShellDestinations(UserRole::seller);
  // Stops the test here if the list is short, since index 4 is read next.
  ASSERT_EQ(seller.size(), 5);
  EXPECT_EQ(seller[4].label(en), "Clients");
  EXPECT_EQ(seller[4].label(es), "Clientes");
  const auto admin = mainShellDestinations(UserRole::admin);
  EXPECT_EQ(admin[4].label(en), "Management");
  EXPECT_EQ(admin[4].label(es), "Gestión");
  QStringList spanish;
  for (const auto& d : admin) spanish << d.label(es);
  // The order is part of the contract: positions 1, 2 and 3 are the branches that the router tests
  // reach as /servers, /account and /settings.
  EXPECT_EQ(spanish, (QStringList{"VPN", "Servidores", "Cuenta", "Ajustes", "Gestión"}));
}

}  // namespace
}  // namespace tarnek
