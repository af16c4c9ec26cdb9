#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "core/async/scheduler.h"

namespace tarnek::app {

// The steps of start-up, each replaceable. Empty steps are skipped.
struct StartupSteps {
  // false: another copy runs and has been signalled; this one must end with exit code 0.
  std::function<QCoro::Task<bool>()> acquireSingleInstance;
  // Once this copy is the only one: starts loading the root screen in the background, for
  // showRootScreen to finish.
  std::function<void()> prepareRootScreen;
  // Clean-up of what an earlier run left behind; answers are not used, errors are ignored.
  std::function<QCoro::Task<bool>()> clearStaleProxy;
  std::function<QCoro::Task<bool>()> killOrphanedSidecar;
  // Tunnel-service purges, each waited for at most purgeLimit; the second is skipped when the
  // first throws.
  std::function<QCoro::Task<bool>()> purgeWireGuardService;
  std::function<QCoro::Task<bool>()> purgeAmneziaWgService;
  std::function<void()> loadDateFormats;
  // Root folder of the key-value store.
  std::function<void()> initStore;
  // Opens the boxes; an error is logged and ignored (boxes opened before it stay open).
  std::function<QCoro::Task<void>()> initializeDependencies;
  std::function<void()> detectTv;
  std::function<void()> createContainer;
  // Loads the root screen; false when it could not be created.
  std::function<bool()> showRootScreen;
  // Window set-up and desktop integration; an error ends the step and is ignored.
  std::function<void()> setUpWindow;
};

enum class StartupOutcome {
  Running,          // the window is up (or its set-up failed harmlessly); the loop keeps going
  OtherInstance,    // exit with code 0
  RootScreenFailed  // no root screen: exit with an error instead of holding the guard windowless
};

// Runs the steps in order, each finishing before the next begins.
class StartupSequence {
 public:
  static constexpr Millis kPurgeLimit{2000};

  StartupSequence(Scheduler& scheduler, StartupSteps steps);

  // Must outlive every step it starts (a purge past its limit keeps running in the background).
  // Never throws: the error guard logs what escapes a step as "ZONE uncaught". An error before
  // the root screen exists ends the client (RootScreenFailed); after it, the client goes on.
  QCoro::Task<StartupOutcome> run();

  // Exit code for an outcome, absent while the client keeps running.
  static std::optional<int> exitCodeFor(StartupOutcome outcome);

 private:
  QCoro::Task<StartupOutcome> runSteps();
  QCoro::Task<void> purgeServices();

  Scheduler& scheduler_;
  StartupSteps steps_;
  bool rootShown_ = false;
};

// Text of the exception in flight, for the diagnostic lines of the guard and the handlers.
QString describeCurrentException();

}  // namespace tarnek::app
