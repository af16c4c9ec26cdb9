/*
 * Checks which gate wins at the root of the application and which actions run as it pauses,
 * resumes and shows its first frame. The gate is tested both as a pure function over a table and
 * through the setters of an app object. The fixture's four actions only append their names to a
 * shared list, so a test reads the order of calls as plain strings. Time comes from a manual
 * scheduler: a pause is followed by an advance, and a resume by running the pending work, without
 * which the queued actions would not show up in the list.
 */
#include "app/tarnek_vpn_app.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include "app/window_lifecycle.h"
#include "core/async/manual_scheduler.h"

namespace tarnek::app {
namespace {

using namespace std::chrono_literals;
using Gate = TarnekVpnApp::Gate;

// Precedence is forced update, then lock, then routed. A bypass only takes the update out of the
// decision: forced, bypassed and locked together give BiometricLock, not Routed.
TEST(RootGateTest, ForcedUpdateBeatsLockAndBypassFallsThrough) {
  const UpdateInfo forced{.forced = true};
  const UpdateInfo optional{.forced = false};
  const struct {
    const char* name;
    std::optional<UpdateInfo> update;
    bool bypassed;
    bool locked;
    Gate expected;
  } cases[] = {
      {"nothing", std::nullopt, false, false, Gate::Routed},
      {"locked", std::nullopt, false, true, Gate::BiometricLock},
      {"forced update", forced, false, false, Gate::ForcedUpdate},
      {"forced update while locked", forced, false, true, Gate::ForcedUpdate},
      {"bypassed forced update", forced, true, false, Gate::Routed},
      {"bypassed forced update while locked", forced, true, true, Gate::BiometricLock},
      {"optional update", optional, false, false, Gate::Routed},
      {"optional update while locked", optional, false, true, Gate::BiometricLock},
      {"bypass without an update", std::nullopt, true, true, Gate::BiometricLock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(computeRootGate(c.update, c.bypassed, c.locked), c.expected);
  }
}

class TarnekVpnAppTest : public ::testing::Test {
 protected:
  // The name and the fixture pointer are handed on as parameters, because a coroutine copies its
  // parameters into its own frame, while the captures of a lambda live only as long as the lambda
  // does.
  std::function<QCoro::Task<void>()> record(QString name) {
    return [this, name] { return recordTask(this, name); };
  }
  static QCoro::Task<void> recordTask(TarnekVpnAppTest* self, QString name) {
    // Nothing suspends before this line, so the list shows the order in which the app started its
    // actions.
    self->calls << name;
    co_return;
  }

  // The scheduler and the list are declared before the app because the app is built on the first
  // and its actions write to the second. Destruction runs in reverse, so the app goes first.
  ManualScheduler scheduler;
  QStringList calls;
  TarnekVpnApp app{scheduler, TarnekVpnAppActions{
                                  .refreshConnectionStatus = record("refresh"),
                                  .resendFunnelSteps = record("funnel"),
                                  .recordAppInstalled = record("installed"),
                                  .lockIfEnabled = record("lock"),
                              }};

  void pauseFor(Millis d) {
    // The pause must be reported before time moves, or the advance would not count towards its
    // length.
    app.onLifecycleChanged(AppLifecycleState::Paused);
    scheduler.advance(d);
  }
  void resume() {
    app.onLifecycleChanged(AppLifecycleState::Resumed);
    scheduler.runPending();
  }
};

TEST_F(TarnekVpnAppTest, GateFollowsItsInputsAndSignalsChanges) {
  QSignalSpy spy(&app, &TarnekVpnApp::gateChanged);
  EXPECT_EQ(app.gate(), Gate::Routed);
  app.setBiometricLocked(true);
  EXPECT_EQ(app.gate(), Gate::BiometricLock);
  app.setPendingUpdate(UpdateInfo{.forced = true, .current = QStringLiteral("1.0.0")});
  EXPECT_EQ(app.pendingUpdate()->current, QStringLiteral("1.0.0"));
  EXPECT_EQ(app.gate(), Gate::ForcedUpdate);
  app.setBiometricLocked(false);  // still forced: no change
  EXPECT_EQ(app.gate(), Gate::ForcedUpdate);
  app.setForcedUpdateBypassed(true);
  EXPECT_EQ(app.gate(), Gate::Routed);
  // Three changes are counted: Routed to BiometricLock, then to ForcedUpdate, then back to Routed.
  // Unlocking under a forced update leaves the gate as it was and emits nothing.
  EXPECT_EQ(spy.count(), 3);
}

// The limit is inclusive: 29999 ms does not lock and 30000 ms does. Refresh and funnel run after a
// pause of whatever length, and the lock comes last.
TEST_F(TarnekVpnAppTest, LockIsAskedOnlyAfterAPauseOfThirtySeconds) {
  const struct {
    const char* name;
    Millis paused;
    bool locks;
  } cases[] = {
      {"29.9 s", 29900ms, false},
      {"29.999 s", 29999ms, false},
      {"30 s exactly", 30s, true},
      {"an hour", 1h, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One app serves all the rows, so the calls of the previous row have to go. The null pausedAt
    // at the end of a row shows that the next one starts without an old pause.
    calls.clear();
    pauseFor(c.paused);
    resume();
    EXPECT_EQ(calls, c.locks ? (QStringList{"refresh", "funnel", "lock"}) : (QStringList{"refresh", "funnel"}));
    EXPECT_EQ(app.pausedAt(), std::nullopt);
  }
}

TEST_F(TarnekVpnAppTest, TwoResumesAfterOnePauseLockOnce) {
  pauseFor(45s);
  resume();
  // A pause that survived the first resume would now measure 90 s and ask for the lock a second
  // time.
  scheduler.advance(45s);
  resume();
  EXPECT_EQ(calls, (QStringList{"refresh", "funnel", "lock", "refresh", "funnel"}));
}

TEST_F(TarnekVpnAppTest, ResumeWithoutPauseRefreshesAndResendsWithoutLock) {
  scheduler.advance(1h);
  resume();
  EXPECT_EQ(calls, (QStringList{"refresh", "funnel"}));
}

TEST_F(TarnekVpnAppTest, ActionsRunOnALaterTurnNotInsideTheHandler) {
  pauseFor(30s);
  app.onLifecycleChanged(AppLifecycleState::Resumed);
  // The handler only queues its work. The list stays empty until the scheduler runs what is
  // pending, so a caller cannot rely on the actions having started when the handler returns.
  EXPECT_TRUE(calls.isEmpty());
  scheduler.runPending();
  EXPECT_EQ(calls, (QStringList{"refresh", "funnel", "lock"}));
}

TEST_F(TarnekVpnAppTest, OtherLifecycleStatesDoNothingAndKeepThePause) {
  pauseFor(10s);
  for (auto s : {AppLifecycleState::Inactive, AppLifecycleState::Hidden, AppLifecycleState::Detached}) {
    app.onLifecycleChanged(s);
  }
  // The waits add up to 10 s + 20 s = 30 s. Had one of the three states restarted the pause, only
  // 20 s would count and no lock would be asked for.
  scheduler.advance(20s);
  EXPECT_TRUE(calls.isEmpty());
  resume();  // 30 s since the pause
  EXPECT_EQ(calls, (QStringList{"refresh", "funnel", "lock"}));
}

TEST_F(TarnekVpnAppTest, PauseIsMeasuredInUtcInstants) {
  pauseFor(5s);
  EXPECT_EQ(app.pausedAt()->timeSpec(), Qt::UTC);
  // The wall clock set back (pause "in the future"): no lock, and the pause is consumed.
  scheduler.setWallClock(scheduler.nowUtc().addSecs(-3600));
  // The clock stood 5 s after the pause and was set back by 3600 s, so the pause now measures
  // -3595 s, which is below the limit.
  resume();
  EXPECT_EQ(calls, (QStringList{"refresh", "funnel"}));
}

TEST_F(TarnekVpnAppTest, FirstFrameRecordsTheInstallThenResendsOnce) {
  app.onFirstFrame();
  app.onFirstFrame();
  scheduler.runPending();
  EXPECT_EQ(calls, (QStringList{"installed", "funnel"}));
}

TEST_F(TarnekVpnAppTest, MissingCollaboratorsAreSkipped) {
  TarnekVpnApp bare(scheduler, TarnekVpnAppActions{});
  bare.onLifecycleChanged(AppLifecycleState::Paused);
  // A minute is long enough to reach the lock step too, so the resume and the first frame between
  // them come to all four absent actions.
  scheduler.advance(1min);
  bare.onLifecycleChanged(AppLifecycleState::Resumed);
  bare.onFirstFrame();
  EXPECT_NO_THROW(scheduler.runPending());
}

// Visibility is decided first: a minimized or hidden window is Paused even while the application
// is active. For a visible window the application state decides, and anything but active, even
// suspended, gives Inactive.
TEST(WindowLifecycleTest, VisibilityAndApplicationStateMapToLifecycle) {
  const struct {
    QWindow::Visibility visibility;
    Qt::ApplicationState state;
    AppLifecycleState expected;
  } cases[] = {
      {QWindow::Minimized, Qt::ApplicationActive, AppLifecycleState::Paused},
      {QWindow::Hidden, Qt::ApplicationActive, AppLifecycleState::Paused},
      {QWindow::Hidden, Qt::ApplicationInactive, AppLifecycleState::Paused},
      {QWindow::Windowed, Qt::ApplicationActive, AppLifecycleState::Resumed},
      {QWindow::Maximized, Qt::ApplicationActive, AppLifecycleState::Resumed},
      {QWindow::FullScreen, Qt::ApplicationActive, AppLifecycleState::Resumed},
      {QWindow::Windowed, Qt::ApplicationInactive, AppLifecycleState::Inactive},
      {QWindow::AutomaticVisibility, Qt::ApplicationSuspended, AppLifecycleState::Inactive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.visibility));
    EXPECT_EQ(lifecycleFor(c.visibility, c.state), c.expected);
  }
}

}  // namespace
}  // namespace tarnek::app
