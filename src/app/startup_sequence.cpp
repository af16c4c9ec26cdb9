/*
 * Runs start-up as one coroutine over a table of replaceable steps and turns its outcome into an
 * exit code, or into none while the client keeps running. run() is the outer error guard around
 * runSteps(), which claims the single instance, cleans up, prepares the store and container, and
 * then shows the root screen and sets up the window. The two share rootShown_: runSteps() sets it,
 * and run() reads it to judge an exception that got out.
 */
#include "app/startup_sequence.h"

#include "core/async/tasks.h"
#include "core/utils/logger.h"

namespace tarnek::app {

// Rethrows the current exception to learn its type, so it may be called only while a catch block
// is handling one; with none in flight, the bare throw ends the process.
QString describeCurrentException() {
  try {
    throw;
  } catch (const AppError& e) {
    return e.toString();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

namespace {

void logFailure(const QString& prefix) {
  // C++ exceptions carry no stack trace: the line ends where the trace would be.
  Logger::error(prefix + describeCurrentException() + QStringLiteral("\n"));
}

// Runs a clean-up step whose answer is not used; its errors never stop start-up.
QCoro::Task<void> ignoringErrors(std::function<QCoro::Task<bool>()> step, QString name) {
  if (!step) co_return;
  try {
    co_await step();
  } catch (...) {
    logFailure(name + QStringLiteral(" FAILED: "));
  }
}

}  // namespace

StartupSequence::StartupSequence(Scheduler& scheduler, StartupSteps steps)
    : scheduler_(scheduler), steps_(std::move(steps)) {}

std::optional<int> StartupSequence::exitCodeFor(StartupOutcome outcome) {
  switch (outcome) {
    case StartupOutcome::Running: return std::nullopt;
    case StartupOutcome::OtherInstance: return 0;
    case StartupOutcome::RootScreenFailed: return 1;
  }
  // Reached only by a value outside the enumerators; it is treated like Running.
  return std::nullopt;
}

QCoro::Task<StartupOutcome> StartupSequence::run() {
  try {
    co_return co_await runSteps();
  } catch (...) {
    logFailure(QStringLiteral("ZONE uncaught: "));
  }
  // An exception from loadDateFormats, for instance, arrives here with rootShown_ still false and
  // gives RootScreenFailed, hence exit code 1.
  co_return rootShown_ ? StartupOutcome::Running : StartupOutcome::RootScreenFailed;
}

QCoro::Task<StartupOutcome> StartupSequence::runSteps() {
  if (steps_.acquireSingleInstance) {
    const bool only = co_await steps_.acquireSingleInstance();
    // Leaves before the clean-up steps, which could otherwise act on things the other copy is
    // using.
    if (!only) co_return StartupOutcome::OtherInstance;
  }
  if (steps_.prepareRootScreen) steps_.prepareRootScreen();

  co_await ignoringErrors(steps_.clearStaleProxy, QStringLiteral("clearStaleProxy"));
  co_await ignoringErrors(steps_.killOrphanedSidecar, QStringLiteral("matarSidecarHuerfano"));
  co_await purgeServices();

  if (steps_.loadDateFormats) steps_.loadDateFormats();
  if (steps_.initStore) steps_.initStore();
  if (steps_.initializeDependencies) {
    try {
      co_await steps_.initializeDependencies();
    } catch (...) {
      logFailure(QStringLiteral("initializeDependencies FAILED: "));
    }
  }
  if (steps_.detectTv) steps_.detectTv();
  if (steps_.createContainer) steps_.createContainer();
  // An absent step counts as success: the check is passed and rootShown_ is set.
  if (steps_.showRootScreen && !steps_.showRootScreen()) co_return StartupOutcome::RootScreenFailed;
  rootShown_ = true;

  if (steps_.setUpWindow) {
    try {
      steps_.setUpWindow();
    } catch (...) {
      logFailure(QStringLiteral("desktop integration FAILED: "));
    }
  }
  co_return StartupOutcome::Running;
}

QCoro::Task<void> StartupSequence::purgeServices() {
  // The time limit ends the wait, not the purge: withTimeout keeps it running in the background.
  if (steps_.purgeWireGuardService) {
    try {
      // Each wait has its own limit of 2000 ms, so the two together add about 4 seconds at most.
      co_await withTimeout(scheduler_, steps_.purgeWireGuardService(), kPurgeLimit);
    } catch (...) {
      logFailure(QStringLiteral("purgeStaleWireGuardService FAILED: "));
      co_return;
    }
  }
  if (steps_.purgeAmneziaWgService) {
    try {
      co_await withTimeout(scheduler_, steps_.purgeAmneziaWgService(), kPurgeLimit);
    } catch (...) {
      logFailure(QStringLiteral("purgeStaleAmneziaWgService FAILED: "));
    }
  }
}

}  // namespace tarnek::app
