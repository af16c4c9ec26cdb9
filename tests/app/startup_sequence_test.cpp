/*
 * Runs the start-up sequence with fake steps and checks their order, the waiting, the handling of
 * failures and the exit codes. allSteps() supplies steps that add their names to calls; a test
 * replaces the ones it is about and hands the set to start(). Time is virtual, so a test with a
 * slow step moves the scheduler on before it looks again.
 */
#include "app/startup_sequence.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "support/captured_log.h"
#include "support/task_probe.h"

namespace tarnek::app {
namespace {

using namespace std::chrono_literals;

// Steps that record their names; a purge can be made to take virtual time or to throw.
class StartupSequenceTest : public ::testing::Test {
 protected:
  std::function<QCoro::Task<bool>()> task(QString name, Millis takes = 0ms, bool throws = false) {
    return [this, name, takes, throws]() { return runTask(this, name, takes, throws); };
  }
  // A static function rather than a coroutine lambda: parameters are copied into the coroutine
  // frame, whereas captures live in the lambda object and would dangle if that were gone when the
  // sleep ends.
  static QCoro::Task<bool> runTask(StartupSequenceTest* self, QString name, Millis takes, bool throws) {
    // calls records the start and finished the end, so a step that is still sleeping or has thrown
    // appears in calls only.
    self->calls << name;
    // With a duration of zero the step never suspends and needs no advance().
    if (takes > 0ms) co_await self->scheduler.sleep(takes);
    if (throws) throw std::runtime_error("boom");
    self->finished << name;
    co_return true;
  }
  std::function<void()> step(QString name, bool throws = false) {
    return [this, name, throws] {
      calls << name;
      if (throws) throw std::runtime_error("boom");
    };
  }

  StartupSteps allSteps() {
    StartupSteps s;
    s.acquireSingleInstance = task("guard");
    s.prepareRootScreen = step("prepare");
    s.clearStaleProxy = task("proxy");
    s.killOrphanedSidecar = task("sidecar");
    s.purgeWireGuardService = task("purgeWg");
    s.purgeAmneziaWgService = task("purgeAwg");
    s.loadDateFormats = step("dates");
    s.initStore = step("store");
    s.initializeDependencies = [this]() -> QCoro::Task<void> {
      calls << "boxes";
      if (boxesThrow) throw std::runtime_error("box file locked");
      co_return;
    };
    s.detectTv = step("tv");
    s.createContainer = step("container");
    s.showRootScreen = [this] {
      calls << "root";
      return rootLoads;
    };
    s.setUpWindow = step("window");
    return s;
  }

  // The sequence is kept in a member because a run that waits on a sleep resumes in a later
  // advance(), after this function has returned. runPending() carries it as far as it gets without
  // time passing.
  std::shared_ptr<tarnek::testing::TaskProbe<StartupOutcome>> start(StartupSteps steps) {
    sequence = std::make_unique<StartupSequence>(scheduler, std::move(steps));
    auto probe = tarnek::testing::observe(sequence->run());
    scheduler.runPending();
    return probe;
  }
  bool logged(const QString& prefix) const {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
  }

  ManualScheduler scheduler;
  std::unique_ptr<StartupSequence> sequence;
  tarnek::testing::CapturedLog log;
  QStringList calls, finished;
  bool boxesThrow = false;
  bool rootLoads = true;
};

// These are the names recorded by allSteps() and must match them; a test that expects a step to be
// skipped removes its name from a copy.
const QStringList kAllInOrder{"guard", "prepare", "proxy", "sidecar",   "purgeWg", "purgeAwg", "dates",
                              "store", "boxes",   "tv",    "container", "root",    "window"};

TEST_F(StartupSequenceTest, RunsEveryStepInOrder) {
  auto probe = start(allSteps());
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), StartupOutcome::Running);
  EXPECT_EQ(calls, kAllInOrder);
  EXPECT_EQ(StartupSequence::exitCodeFor(StartupOutcome::Running), std::nullopt);
}

TEST_F(StartupSequenceTest, AnotherCopyEndsStartUpWithCodeZeroBeforeAnythingElse) {
  StartupSteps steps = allSteps();
  steps.acquireSingleInstance = [this]() -> QCoro::Task<bool> {
    calls << "guard";
    // A false from the guard stands for another running copy, so not even "prepare" may follow.
    co_return false;
  };
  auto probe = start(std::move(steps));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), StartupOutcome::OtherInstance);
  EXPECT_EQ(calls, QStringList{"guard"});
  EXPECT_EQ(StartupSequence::exitCodeFor(StartupOutcome::OtherInstance), 0);
}

TEST_F(StartupSequenceTest, EachStepWaitsForThePreviousOne) {
  StartupSteps steps = allSteps();
  steps.clearStaleProxy = task("proxy", 300ms);
  auto probe = start(std::move(steps));
  // The proxy step has begun but sleeps, so "sidecar" must not appear until the 300 ms are over.
  EXPECT_EQ(calls, (QStringList{"guard", "prepare", "proxy"}));
  scheduler.advance(300ms);
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(calls, kAllInOrder);
}

TEST_F(StartupSequenceTest, WireGuardPurgeThrowingSkipsTheAmneziaWgPurgeAndStartUpGoesOn) {
  StartupSteps steps = allSteps();
  steps.purgeWireGuardService = task("purgeWg", 0ms, true);
  auto probe = start(std::move(steps));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), StartupOutcome::Running);
  QStringList expected = kAllInOrder;
  // The throw gives up the second purge but nothing after it: "dates" follows "purgeWg" directly.
  expected.removeAll("purgeAwg");
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(logged("purgeStaleWireGuardService FAILED: boom"));
}

TEST_F(StartupSequenceTest, AmneziaWgPurgeThrowingIsIgnored) {
  StartupSteps steps = allSteps();
  steps.purgeAmneziaWgService = task("purgeAwg", 0ms, true);
  auto probe = start(std::move(steps));
  ASSERT_TRUE(probe->done);
  // Unlike a failed WireGuard purge, this one has no later purge to skip, so the full list is
  // expected.
  EXPECT_EQ(calls, kAllInOrder);
}

TEST_F(StartupSequenceTest, AHungPurgeCostsTwoSecondsAndKeepsRunningInTheBackground) {
  StartupSteps steps = allSteps();
  // Each purge is waited for at most 2 s: the first holds start-up from 0 to 2 s, the second from
  // 2 to 4 s. Their own work ends at 5 s and, started at 2 s and taking 10, at 12 s.
  steps.purgeWireGuardService = task("purgeWg", 5s);
  steps.purgeAmneziaWgService = task("purgeAwg", 10s);
  auto probe = start(std::move(steps));

  scheduler.advance(1999ms);
  EXPECT_EQ(calls.last(), "purgeWg");
  scheduler.advance(1ms);
  EXPECT_EQ(calls.last(), "purgeAwg");  // the wait ended, the first purge did not
  scheduler.advance(2s);
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(calls, kAllInOrder);
  // Start-up is complete at 4 s although neither purge has reached its end.
  EXPECT_TRUE(finished.filter("purge").isEmpty());

  scheduler.advance(1s);  // 5 s: the WireGuard purge finishes late
  EXPECT_EQ(finished.filter("purge"), QStringList{"purgeWg"});
  scheduler.advance(7s);  // 12 s: so does the AmneziaWG one, started at 2 s
  EXPECT_EQ(finished.filter("purge"), (QStringList{"purgeWg", "purgeAwg"}));
}

TEST_F(StartupSequenceTest, CleanUpAndBoxAndWindowFailuresNeverStopStartUp) {
  StartupSteps steps = allSteps();
  steps.clearStaleProxy = task("proxy", 0ms, true);
  steps.killOrphanedSidecar = task("sidecar", 0ms, true);
  steps.setUpWindow = step("window", true);
  // The flag is read when the step runs, so setting it after allSteps() still takes effect.
  boxesThrow = true;
  auto probe = start(std::move(steps));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), StartupOutcome::Running);
  // A step records its name before it throws, so the failing ones are in the list too.
  EXPECT_EQ(calls, kAllInOrder);
  EXPECT_TRUE(logged("initializeDependencies FAILED: box file locked"));
  EXPECT_TRUE(logged("desktop integration FAILED: boom"));
  // That line marks an error that ended start-up, as the container and store rows of the next test
  // produce; a tolerated failure must not write it.
  EXPECT_FALSE(logged("ZONE uncaught"));
}

TEST_F(StartupSequenceTest, WithoutARootScreenTheClientEndsWithAnError) {
  struct Case {
    const char* name;
    std::function<void(StartupSteps&)> breakIt;
    QString lastCall;
  };
  const Case cases[] = {
      {"root screen not created", [this](StartupSteps&) { rootLoads = false; }, "root"},
      {"container throws", [this](StartupSteps& s) { s.createContainer = step("container", true); }, "container"},
      {"store root throws", [this](StartupSteps& s) { s.initStore = step("store", true); }, "store"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the fixture, so what one row leaves in calls and rootLoads must be reset
    // before the next. The log is kept and gathers the lines of all rows for the check after the
    // loop.
    calls.clear();
    rootLoads = true;
    StartupSteps steps = allSteps();
    c.breakIt(steps);
    auto probe = start(std::move(steps));
    ASSERT_TRUE(probe->done);
    // The failure arrives as an outcome, not as an exception out of run().
    EXPECT_FALSE(probe->error);
    EXPECT_EQ(probe->get(), StartupOutcome::RootScreenFailed);
    // The last name shows where start-up stopped: a throwing container step, for instance, must
    // keep "root" from being called.
    EXPECT_EQ(calls.last(), c.lastCall);
    EXPECT_FALSE(calls.contains("window"));
  }
  EXPECT_EQ(StartupSequence::exitCodeFor(StartupOutcome::RootScreenFailed), 1);
  EXPECT_TRUE(logged("ZONE uncaught: boom"));
}

TEST_F(StartupSequenceTest, UnsetStepsAreSkipped) {
  // Only the root screen step is set. Even an empty guard counts as permission to go on, and the
  // outcome is still Running.
  StartupSteps steps;
  steps.showRootScreen = [this] {
    calls << "root";
    return true;
  };
  auto probe = start(std::move(steps));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get(), StartupOutcome::Running);
  EXPECT_EQ(calls, QStringList{"root"});
}

}  // namespace
}  // namespace tarnek::app
