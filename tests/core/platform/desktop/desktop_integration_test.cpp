/*
 * Drives the desktop integration, which ties the window, tray, notifications, autostart and VPN
 * connection together, over fakes and virtual time. A rig owns the fakes and the integration;
 * tests publish connection states or send window and tray events, run the scheduler, and read what
 * the fakes recorded. Published states are handled in a queued loop, so nothing may be checked
 * before the scheduler has run. Gates in the fakes hold a call open, which lets tests look at the
 * integration halfway through a refresh or a quit.
 */
#include "core/platform/desktop/desktop_integration.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "support/fake_desktop_services.h"
#include "support/task_probe.h"

namespace tarnek::desktop {
namespace {

using S = TunnelStatus;
using namespace tarnek::testing;

DesktopConnectionState st(S status, std::optional<QString> name = {}) { return {status, std::move(name), {}}; }

// The integration over fakes, on virtual time.
struct Rig {
  ManualScheduler scheduler;
  FakeWindowService window;
  FakeTrayService tray;
  FakeNotificationService notifications;
  FakeStartupService startup;
  FakeDesktopConnection connection;
  bool signedIn = true;
  int toggles = 0;
  // A list and not a single code, so that exiting twice would show.
  std::vector<int> exits;
  QStringList uncaught;
  int ids = 0;
  // Declared last so that it is destroyed first: it holds plain pointers to the fakes and the
  // scheduler above.
  std::unique_ptr<DesktopIntegration> integration;

  Rig() {
    DesktopIntegrationDeps deps;
    deps.toggle = [this]() -> QCoro::Task<void> {
      ++toggles;
      co_return;
    };
    deps.connection = &connection;
    deps.isSignedIn = [this] { return signedIn; };
    deps.window = &window;
    deps.tray = &tray;
    deps.notifications = &notifications;
    deps.startup = &startup;
    deps.scheduler = &scheduler;
    deps.packageName = [] { return QStringLiteral("TarnekVPN"); };
    deps.executablePath = [] { return QStringLiteral("/opt/tarnek/tarnekvpn"); };
    // A Windows folder on every system: the init test expects the icon path to be built from it
    // with backslashes.
    deps.executableFolder = [] { return QStringLiteral("C:\\TarnekVPN"); };
    // Only records the code. Unlike a real exit it returns, so the quitting coroutine runs on to
    // its end and can be checked.
    deps.exitProcess = [this](int code) { exits.push_back(code); };
    deps.onUncaughtError = [this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& ex) {
        uncaught << QString::fromUtf8(ex.what());
      }
    };
    // Counted ids are predictable: the first notification of a rig gets "id-1".
    deps.newNotificationId = [this] { return QStringLiteral("id-%1").arg(++ids); };
    integration = std::make_unique<DesktopIntegration>(std::move(deps));
  }

  // Runs init, then forgets the window and tray calls it made, so that tests see only their own.
  // The menu build count is not reset and stands at 1 afterwards. A failed ASSERT here leaves this
  // function only; the calling test goes on.
  void start() {
    auto probe = observe(integration->init());
    scheduler.runPending();
    ASSERT_TRUE(probe->done);
    ASSERT_FALSE(probe->error);
    window.calls.clear();
    tray.calls.clear();
  }
  // Publishes and lets the queued handling run.
  void publish(DesktopConnectionState s) {
    connection.publish(std::move(s));
    scheduler.runPending();
  }
  // Neither completion nor an error is checked here, so a test has to look at the effects of the
  // click.
  void click(const char* key) {
    auto probe = observe(integration->handleMenuItem(TrayMenuEntry{.key = QString::fromLatin1(key)}));
    scheduler.runPending();
  }
};

TEST(DesktopIntegrationInit, RunsItsStepsInOrderAndShowsTheCurrentState) {
  Rig rig;
  rig.startup.enabled = true;
  rig.connection.state = st(S::connected, QStringLiteral("Lima 1"));
  // Calls init directly and not through start(), which would clear the call lists whose order is
  // checked here.
  auto probe = observe(rig.integration->init());
  rig.scheduler.runPending();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(rig.window.calls, (QStringList{"setListener", "preventClose"}));
  EXPECT_EQ(rig.startup.name, QStringLiteral("TarnekVPN"));
  EXPECT_EQ(rig.startup.executable, QStringLiteral("/opt/tarnek/tarnekvpn"));
  EXPECT_EQ(rig.startup.package, QStringLiteral("TarnekVPN"));
  EXPECT_TRUE(rig.integration->autostart());
  EXPECT_EQ(rig.notifications.appName, QStringLiteral("TarnekVPN"));
  EXPECT_EQ(rig.tray.calls, (QStringList{"setListener", "setIcon", "setToolTip", "setContextMenu"}));
  EXPECT_EQ(rig.tray.icon, QStringLiteral("C:\\TarnekVPN\\data\\app_assets\\assets\\images\\tray_icon.ico"));
  EXPECT_EQ(rig.tray.toolTip, QStringLiteral("TarnekVPN \u2014 Conectado \u2014 Lima 1"));
  ASSERT_TRUE(rig.tray.entry(QStringLiteral("autostart")));
  EXPECT_TRUE(rig.tray.entry(QStringLiteral("autostart"))->checked);
  EXPECT_EQ(rig.connection.states.subscriberCount(), 1u);
  // The state at start is shown, not announced.
  EXPECT_TRUE(rig.notifications.shown.empty());
}

TEST(DesktopIntegrationInit, AFailingStepEndsItThere) {
  Rig rig;
  rig.tray.failOn = QStringLiteral("setIcon");
  auto probe = observe(rig.integration->init());
  rig.scheduler.runPending();
  ASSERT_TRUE(probe->done);
  // The error comes out of init itself. The steps after the icon are skipped: no tool tip, no
  // menu, and no subscription that would handle later states.
  EXPECT_TRUE(probe->error);
  EXPECT_EQ(rig.tray.calls, (QStringList{"setListener", "setIcon"}));
  EXPECT_EQ(rig.connection.states.subscriberCount(), 0u);
}

// ---- window events ---------------------------------------------------------------------------

TEST(DesktopIntegrationWindow, CloseAndMinimiseFollowSessionQuittingAndTrayHost) {
  // Signing in matters only for closing: signed in it hides the window, signed out it quits. The
  // tray host matters only for minimising: with no icon to bring the window back, it stays
  // minimised and is not hidden.
  const struct {
    const char* name;
    bool signedIn;
    bool trayHost;
    bool minimise;
    QStringList actions;
    bool exits;
  } cases[] = {
      {"close signed in", true, true, false, {"hide"}, false},
      {"close signed out", false, true, false, {"allowClose", "destroy"}, true},
      {"close signed in, no tray host", true, false, false, {"hide"}, false},
      {"minimise signed in", true, true, true, {"hide"}, false},
      {"minimise signed out", false, true, true, {"hide"}, false},
      {"minimise without a tray host stays minimised", true, false, true, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.start();
    rig.signedIn = c.signedIn;
    // Changed after start(), so these settings are read at the time of the event and not
    // remembered from init.
    rig.tray.available = c.trayHost;
    // Lets the disconnect of a quit finish at once. Held, it would keep the quit waiting until its
    // time limit, and this test advances no time.
    rig.connection.disconnectGate.held = false;
    if (c.minimise) rig.integration->onWindowMinimize();
    else rig.integration->onWindowClose();
    rig.scheduler.runPending();
    EXPECT_EQ(rig.window.actions(), c.actions);
    EXPECT_EQ(rig.exits, c.exits ? std::vector<int>{0} : std::vector<int>{});
    if (c.exits) {
      EXPECT_EQ(rig.connection.disconnects, 1);
      EXPECT_EQ(rig.tray.calls, QStringList{"destroy"});
    }
  }
}

TEST(DesktopIntegrationWindow, CloseWhileQuittingDoesNothing) {
  Rig rig;
  rig.start();
  rig.connection.disconnectGate.held = true;
  // The quit stops at the held disconnect, so the close event arrives halfway through it. The rig
  // is signed in, where a close would otherwise hide the window.
  auto quitting = observe(rig.integration->quit());
  rig.integration->onWindowClose();
  rig.scheduler.runPending();
  EXPECT_TRUE(rig.window.actions().isEmpty());
  rig.connection.disconnectGate.release();
  rig.scheduler.runPending();
  EXPECT_TRUE(quitting->done);
  // The quit's own two steps and nothing from the ignored close.
  EXPECT_EQ(rig.window.actions(), (QStringList{"allowClose", "destroy"}));
}

// ---- tray ------------------------------------------------------------------------------------

TEST(DesktopIntegrationTray, PressesShowTheWindowOrPopTheMenuUp) {
  Rig rig;
  rig.start();
  rig.window.visible = false;
  rig.integration->onTrayIconLeftPress();
  rig.scheduler.runPending();
  EXPECT_EQ(rig.window.actions(), (QStringList{"show", "restore", "focus"}));
  rig.integration->onTrayIconRightPress();
  // Checked without running the scheduler, so the menu has to pop up within the press itself.
  EXPECT_EQ(rig.tray.calls, QStringList{"popUpContextMenu"});
}

TEST(DesktopIntegrationTray, MenuIsRebuiltOnlyWhenWhatItShowsChanges) {
  Rig rig;
  rig.start();
  EXPECT_EQ(rig.tray.menuBuilds, 1);
  rig.publish(st(S::connecting));
  EXPECT_EQ(rig.tray.menuBuilds, 2);
  EXPECT_FALSE(rig.tray.entry(QStringLiteral("toggle"))->enabled);
  // Negotiating reads as connecting: the tray is not touched.
  rig.publish(st(S::negotiating, QStringLiteral("Quito 1")));
  // The server name that came with this state is no reason to rebuild either, though a new name is
  // one below, once connected.
  EXPECT_EQ(rig.tray.menuBuilds, 2);
  rig.publish(st(S::connected, QStringLiteral("Quito 1")));
  EXPECT_EQ(rig.tray.menuBuilds, 3);
  EXPECT_EQ(rig.tray.entry(QStringLiteral("toggle"))->label, QStringLiteral("Desconectar"));
  // A new server name with the same status: no notification, a new label.
  rig.window.visible = false;
  rig.notifications.shown.clear();
  rig.publish(st(S::connected, QStringLiteral("Quito 2")));
  EXPECT_EQ(rig.tray.menuBuilds, 4);
  EXPECT_EQ(rig.tray.entry(QStringLiteral("status"))->label, QStringLiteral("Conectado \u2014 Quito 2"));
  EXPECT_TRUE(rig.notifications.shown.empty());
  // Traffic counters and the like publish the same view again: nothing changes.
  rig.publish(st(S::connected, QStringLiteral("Quito 2")));
  EXPECT_EQ(rig.tray.menuBuilds, 4);
  // One for each rebuild after init: connecting, connected to Quito 1, connected to Quito 2. The
  // one made by init was cleared in start().
  EXPECT_EQ(rig.tray.calls.count(QStringLiteral("setToolTip")), 3);
}

TEST(DesktopIntegrationTray, MenuClicksRunTheirAction) {
  Rig rig;
  rig.start();
  rig.click("toggle");
  EXPECT_EQ(rig.toggles, 1);
  rig.window.visible = false;
  rig.click("show");
  EXPECT_EQ(rig.window.actions(), (QStringList{"show", "restore", "focus"}));
  // The status entry only informs: the toggle count stays at 1 and nothing exits.
  rig.click("status");
  EXPECT_EQ(rig.toggles, 1);
  EXPECT_TRUE(rig.exits.empty());
  rig.click("quit");
  EXPECT_EQ(rig.exits, std::vector<int>{0});
}

TEST(DesktopIntegrationTray, AutostartEntryTogglesReadsBackAndRewritesTheCheckMark) {
  Rig rig;
  rig.start();
  EXPECT_FALSE(rig.tray.entry(QStringLiteral("autostart"))->checked);
  rig.click("autostart");
  EXPECT_EQ(rig.startup.calls, QStringList{"enable"});
  EXPECT_TRUE(rig.integration->autostart());
  // Init built the menu once, so 2 means one rebuild. Switching autostart off makes it 3, and the
  // refused write at the end leaves it at 3.
  EXPECT_EQ(rig.tray.menuBuilds, 2);
  EXPECT_TRUE(rig.tray.entry(QStringLiteral("autostart"))->checked);
  rig.click("autostart");
  EXPECT_EQ(rig.startup.calls, (QStringList{"enable", "disable"}));
  EXPECT_FALSE(rig.tray.entry(QStringLiteral("autostart"))->checked);
  // A write the system refused: the flag is what the system says, the menu is not rebuilt.
  rig.startup.failWrites = true;
  rig.click("autostart");
  EXPECT_FALSE(rig.integration->autostart());
  EXPECT_EQ(rig.tray.menuBuilds, 3);
}

// ---- notifications ---------------------------------------------------------------------------

TEST(DesktopIntegrationNotify, OnlyWhenTheWindowIsNotInFrontAskingFocusOnlyOfAVisibleWindow) {
  // The hidden row has its focus flag set and still expects a notification: focus is not asked of
  // a hidden window, so the flag has no say.
  const struct {
    const char* name;
    bool visible;
    bool focused;
    bool shown;
    QStringList queries;
  } cases[] = {
      {"visible and focused", true, true, false, {"isVisible", "isFocused"}},
      {"visible, not focused", true, false, true, {"isVisible", "isFocused"}},
      {"hidden", false, true, true, {"isVisible"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.start();
    rig.window.visible = c.visible;
    rig.window.focused = c.focused;
    rig.publish(st(S::connected, QStringLiteral("Bogotá 1")));
    // Compares the whole list, which works because start() emptied it; an extra or reordered query
    // fails here.
    EXPECT_EQ(rig.window.calls, c.queries);
    // Fatal on a mismatch, because the first element is read below.
    ASSERT_EQ(rig.notifications.shown.size(), c.shown ? 1u : 0u);
    // The tray changes either way.
    EXPECT_EQ(rig.tray.entry(QStringLiteral("toggle"))->label, QStringLiteral("Desconectar"));
    if (c.shown) {
      EXPECT_EQ(rig.notifications.shown[0].id, QStringLiteral("id-1"));
      EXPECT_EQ(rig.notifications.shown[0].title, QStringLiteral("TarnekVPN"));
      EXPECT_EQ(rig.notifications.shown[0].body, QStringLiteral("Conectado a Bogotá 1. Tu tráfico está protegido."));
    }
  }
}

TEST(DesktopIntegrationNotify, FollowsTheLastStatusHandledThroughASession) {
  Rig rig;
  rig.start();
  rig.window.visible = false;
  // A failed attempt that ends disconnected: only the failure is announced.
  for (S s : {S::connecting, S::failed, S::disconnected}) rig.publish(st(s));
  // A connection that drops.
  for (S s : {S::connecting, S::negotiating, S::connected, S::disconnecting, S::disconnected}) rig.publish(st(s));
  for (S s : {S::connecting, S::connected, S::reconnecting, S::disconnected}) rig.publish(st(s));
  // Four texts from three runs. The first run gives the failure alone. The second gives its
  // connection, and its end stays silent because it went through disconnecting. The third gives
  // its connection and then the loss, since it went from reconnecting straight to disconnected.
  EXPECT_EQ(rig.notifications.bodies(),
            (QStringList{"Se perdió la conexión con el servidor VPN.", "Conectado a VPN. Tu tráfico está protegido.",
                         "Conectado a VPN. Tu tráfico está protegido.",
                         "VPN desconectada. Tu tráfico ya no está protegido."}));
  // The status is tracked while the window is in front too: no stale announcement later.
  rig.window.visible = true;
  rig.publish(st(S::connecting));
  rig.publish(st(S::connected));
  rig.window.visible = false;
  // Only the server name is new. The connected status was already handled while the window was
  // visible, so the count below stays at four.
  rig.publish(st(S::connected, QStringLiteral("Lima 2")));
  EXPECT_EQ(rig.notifications.shown.size(), 4u);
  EXPECT_EQ(rig.integration->lastStatus(), S::connected);
}

// ---- state handling --------------------------------------------------------------------------

TEST(DesktopIntegrationStates, ABurstDuringOneSlowRefreshLeadsToOneHandlingOfTheLast) {
  Rig rig;
  rig.start();
  rig.window.visible = false;
  // Holds the first handling inside its menu update, so the loop is still busy when the next five
  // states arrive.
  rig.tray.menuGate.held = true;
  rig.publish(st(S::connecting));
  EXPECT_TRUE(rig.integration->draining());
  EXPECT_EQ(rig.tray.calls.count(QStringLiteral("setContextMenu")), 1);
  for (const char* name : {"A", "B", "C", "D", "E"}) rig.publish(st(S::connected, QString::fromLatin1(name)));
  // Still the first refresh: nothing else handled.
  EXPECT_EQ(rig.tray.calls.count(QStringLiteral("setContextMenu")), 1);
  EXPECT_TRUE(rig.notifications.shown.empty());
  rig.tray.menuGate.release();
  rig.scheduler.runPending();
  EXPECT_FALSE(rig.integration->draining());
  // One for connecting and one for E. States A to D were replaced before the loop came round
  // again, so they reach neither the menu nor a notification.
  EXPECT_EQ(rig.tray.calls.count(QStringLiteral("setContextMenu")), 2);
  EXPECT_EQ(rig.tray.entry(QStringLiteral("status"))->label, QStringLiteral("Conectado \u2014 E"));
  EXPECT_EQ(rig.notifications.bodies(), QStringList{"Conectado a E. Tu tráfico está protegido."});
}

TEST(DesktopIntegrationStates, AHandlingErrorClearsDrainingAndReachesTheUncaughtHandler) {
  Rig rig;
  rig.start();
  // Visibility is asked while a published state is being handled. No caller awaits that work, so
  // the error can surface only through the uncaught handler.
  rig.window.failOn = QStringLiteral("isVisible");
  rig.publish(st(S::connecting));
  // If the flag stayed set, later states would wait for a loop that has already ended.
  EXPECT_FALSE(rig.integration->draining());
  EXPECT_EQ(rig.uncaught, QStringList{"window call failed"});
  // The next state starts a new loop.
  rig.window.failOn.clear();
  rig.publish(st(S::connected));
  EXPECT_EQ(rig.tray.entry(QStringLiteral("toggle"))->label, QStringLiteral("Desconectar"));
  // Still the one error from before: the second state was handled without another.
  EXPECT_EQ(rig.uncaught.size(), 1);
}

// ---- quitting --------------------------------------------------------------------------------

TEST(DesktopIntegrationQuit, DisconnectsRemovesTheIconAllowsClosingDestroysAndExitsZero) {
  Rig rig;
  rig.start();
  rig.connection.disconnectGate.held = true;
  // Both quits begin before the disconnect can finish, so the second one meets a quit already
  // under way.
  auto first = observe(rig.integration->quit());
  auto second = observe(rig.integration->quit());
  rig.scheduler.runPending();
  // The second quit returns at once and does nothing.
  EXPECT_TRUE(second->done);
  EXPECT_FALSE(first->done);
  EXPECT_EQ(rig.connection.disconnects, 1);
  // The icon stays until the disconnect is over; removing it is the next step.
  EXPECT_TRUE(rig.tray.calls.isEmpty());
  rig.connection.disconnectGate.release();
  rig.scheduler.runPending();
  EXPECT_TRUE(first->done);
  EXPECT_EQ(rig.tray.calls, QStringList{"destroy"});
  EXPECT_EQ(rig.window.actions(), (QStringList{"allowClose", "destroy"}));
  EXPECT_EQ(rig.exits, std::vector<int>{0});
}

TEST(DesktopIntegrationQuit, ADisconnectThatNeverEndsStillExitsZeroAfterFiveSeconds) {
  Rig rig;
  rig.start();
  rig.connection.disconnectGate.held = true;
  auto quitting = observe(rig.integration->quit());
  // The limit is exact: after 4999 ms nothing has exited, and one more millisecond completes the
  // 5000.
  rig.scheduler.advance(Millis(4999));
  EXPECT_TRUE(rig.exits.empty());
  rig.scheduler.advance(Millis(1));
  EXPECT_TRUE(quitting->done);
  EXPECT_EQ(rig.exits, std::vector<int>{0});
  EXPECT_EQ(rig.tray.calls, QStringList{"destroy"});
  // The quit went on past the disconnect, which is itself still pending.
  EXPECT_FALSE(rig.connection.disconnectDone);
  // The abandoned disconnect ends before the test does.
  rig.connection.disconnectGate.release();
  rig.scheduler.runPending();
}

TEST(DesktopIntegrationQuit, ErrorsWhileQuittingAreIgnoredAndItStillExitsZero) {
  Rig rig;
  rig.start();
  // Removing the icon comes after the disconnect and before the two window steps, so a failure
  // here cuts the sequence in the middle.
  rig.tray.failOn = QStringLiteral("destroy");
  auto quitting = observe(rig.integration->quit());
  rig.scheduler.runPending();
  EXPECT_TRUE(quitting->done);
  // The error stays inside the quit: its caller sees a normal end, and the exit still follows with
  // code 0.
  EXPECT_FALSE(quitting->error);
  // The failing step ends the sequence there.
  EXPECT_TRUE(rig.window.actions().isEmpty());
  EXPECT_EQ(rig.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace tarnek::desktop
