#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"

namespace tarnek {

// Ends runs early from outside, for an owner that goes or stops while they are in flight. Each
// run given it is killed with its whole process group, as at its limit, reaped, and its
// coroutine completed at once (it answers `cancelled`); a run given it later does not start.
// Not for use from inside a run's own signal handlers.
class RunCancel {
 public:
  void cancel();
  bool cancelled() const { return cancelled_; }

 private:
  friend class QtProcessRunner;
  bool cancelled_ = false;
  std::uint64_t nextId_ = 0;
  std::map<std::uint64_t, std::function<void()>> ends_;
};

// One program run: always an argument vector, never a shell line.
struct ProcessRequest {
  QString program;
  QStringList arguments;
  // Variables added to (or replacing those of) the inherited environment.
  QMap<QString, QString> environment;
  QString workingDirectory;
  QByteArray standardInput;
  Millis timeLimit{30000};
  // Null: the run ends only by itself or at its limit.
  std::shared_ptr<RunCancel> cancel;
};

struct ProcessResult {
  bool started = false;
  bool timedOut = false;
  bool cancelled = false;  // ended through its RunCancel, or never started because of it
  int exitCode = -1;
  QByteArray standardOutput;
  QByteArray standardError;

  // Started, finished within its limit, exit code 0.
  bool succeeded() const { return started && !timedOut && exitCode == 0; }
};

// Runs one-shot programs to completion. A program that cannot be started is a failed run.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual QCoro::Task<ProcessResult> run(ProcessRequest request) = 0;
};

// QProcess-based runner; the child is killed when its time limit passes.
class QtProcessRunner final : public ProcessRunner {
 public:
  explicit QtProcessRunner(Scheduler& scheduler = Scheduler::system()) : scheduler_(scheduler) {}
  QCoro::Task<ProcessResult> run(ProcessRequest request) override;

 private:
  Scheduler& scheduler_;
};

// A long-lived child process.
class RunningProcess {
 public:
  virtual ~RunningProcess() = default;
  virtual qint64 pid() const = 0;
  virtual bool isRunning() const = 0;
  // Exit code once finished (-1 for a crash).
  virtual std::optional<int> exitCode() const = 0;
  virtual void terminate() = 0;  // polite stop (SIGTERM)
  virtual void kill() = 0;       // SIGKILL
  // Waits for the child to end, at most `limit`; true when it ended.
  virtual QCoro::Task<bool> waitForFinished(Millis limit) = 0;

  Broadcast<QString> outputLines;  // standard output and error, one line each, without the newline
  Broadcast<int> finished;         // the exit code
};

class ProcessStarter {
 public:
  virtual ~ProcessStarter() = default;
  // nullptr when the program cannot be started.
  virtual QCoro::Task<std::shared_ptr<RunningProcess>> start(ProcessRequest request) = 0;
};

// QProcess-based starter. On Linux the child gets PR_SET_PDEATHSIG so it dies with the client.
class QtProcessStarter final : public ProcessStarter {
 public:
  explicit QtProcessStarter(Scheduler& scheduler = Scheduler::system()) : scheduler_(scheduler) {}
  QCoro::Task<std::shared_ptr<RunningProcess>> start(ProcessRequest request) override;

 private:
  Scheduler& scheduler_;
};

}  // namespace tarnek
