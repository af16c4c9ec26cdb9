#include "core/platform/process_runner.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <set>

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

#include "core/async/event_loop.h"
#include "core/async/tasks.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace {

// Every child leads its own process group, so a kill reaches whatever it started. The groups
// whose leader is not yet reaped are listed here and killed when the application object goes.
class ProcessGroups {
 public:
  static void add(qint64 leader) {
    if (leader <= 0) return;
    auto& groups = live();
    if (!hookInstalled_) {
      hookInstalled_ = true;
      qAddPostRoutine(&ProcessGroups::killAll);
    }
    groups.insert(leader);
  }
  static void remove(qint64 leader) { live().erase(leader); }

  // SIGKILL to the group and to the leader itself (the child may not have left our group yet).
  // Only for a leader that is not yet reaped: its id cannot have been reused.
  static void kill(qint64 leader) {
#ifdef Q_OS_UNIX
    if (leader <= 0) return;
    ::kill(-static_cast<pid_t>(leader), SIGKILL);
    ::kill(static_cast<pid_t>(leader), SIGKILL);
#else
    Q_UNUSED(leader);
#endif
  }

 private:
  static std::set<qint64>& live() {
    static std::set<qint64> groups;
    return groups;
  }
  static void killAll() {
    for (qint64 leader : live()) kill(leader);
    live().clear();
    hookInstalled_ = false;
  }
  static inline bool hookInstalled_ = false;
};

// The death signal follows the thread that forks: children start only from the event-loop thread.
bool onLoopThread() {
  auto* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) return true;
  Logger::error(QStringLiteral("Child processes start only on the event-loop thread"));
  return false;
}

void configure(QProcess& process, const ProcessRequest& request) {
  process.setProgram(request.program);
  process.setArguments(request.arguments);
  if (!request.environment.isEmpty()) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it) {
      env.insert(it.key(), it.value());
    }
    process.setProcessEnvironment(env);
  }
  if (!request.workingDirectory.isEmpty()) process.setWorkingDirectory(request.workingDirectory);
#ifdef Q_OS_UNIX
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    ::setpgid(0, 0);
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    // The parent may have died before the death signal was set: nobody would send it then.
    if (::getppid() != parent) ::_exit(127);
  });
#endif
}

// Completion state shared between the process signals and the waiting coroutine.
struct RunState {
  bool done = false;
  std::coroutine_handle<> waiter;
  void finish() {
    if (done) return;
    done = true;
    // Resumed on a later turn: the waiter may destroy the QProcess still emitting this signal.
    if (auto h = std::exchange(waiter, nullptr)) postToLoop([h] { h.resume(); });
  }
};

// A started child's exit, shared with its pending waiters: it outlives the child's owner.
struct ExitState {
  std::optional<int> code;
  bool ownerGone = false;  // the owner killed the child on destruction
  std::vector<std::shared_ptr<RunState>> waiters;
};

struct RunAwaiter {
  std::shared_ptr<RunState> s;
  bool await_ready() const noexcept { return s->done; }
  void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

void RunCancel::cancel() {
  cancelled_ = true;
  // Each end completes its run, which unregisters it: work on a copy.
  for (auto& [id, end] : std::exchange(ends_, {})) end();
}

QCoro::Task<ProcessResult> QtProcessRunner::run(ProcessRequest request) {
  ProcessResult result;
  if (request.cancel && request.cancel->cancelled()) {
    result.cancelled = true;
    co_return result;
  }
  if (!onLoopThread()) co_return result;
  auto process = std::make_unique<QProcess>();
  configure(*process, request);
  auto state = std::make_shared<RunState>();
  bool failedToStart = false;
  QObject::connect(process.get(), &QProcess::finished, [state] { state->finish(); });
  QObject::connect(process.get(), &QProcess::errorOccurred, [state, &failedToStart](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) {
      failedToStart = true;
      state->finish();
    }
  });
  process->start(QIODevice::ReadWrite);
  const qint64 leader = process->processId();
  ProcessGroups::add(leader);
  TimerHandle limit;
  if (!state->done) {
    QProcess* raw = process.get();
    limit = scheduler_.singleShot(request.timeLimit, [raw, leader, state, &result] {
      if (state->done) return;
      result.timedOut = true;
      ProcessGroups::kill(leader);
      raw->kill();
    });
    std::optional<std::uint64_t> cancelId;
    if (const std::shared_ptr<RunCancel>& cancel = request.cancel) {
      cancelId = cancel->nextId_++;
      cancel->ends_.emplace(*cancelId, [raw, leader, state, &result] {
        if (state->done) return;
        result.cancelled = true;
        raw->disconnect();
        ProcessGroups::kill(leader);
        raw->kill();
        raw->waitForFinished(1000);
        // Resumed here, not on a later turn: the owner may be going and the loop may not turn
        // again. The run's own signals are not emitting now.
        state->done = true;
        if (auto h = std::exchange(state->waiter, nullptr)) h.resume();
      });
    }
    if (!request.standardInput.isEmpty()) process->write(request.standardInput);
    process->closeWriteChannel();
    RunAwaiter awaiter{state};
    co_await awaiter;
    if (cancelId) request.cancel->ends_.erase(*cancelId);
  }
  limit.cancel();
  ProcessGroups::remove(leader);
  if (failedToStart) {
    result.started = false;
    result.timedOut = false;
    co_return result;
  }
  result.started = true;
  if (result.cancelled) co_return result;
  result.standardOutput = process->readAllStandardOutput();
  result.standardError = process->readAllStandardError();
  result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  co_return result;
}

namespace {

class QtRunningProcess final : public RunningProcess {
 public:
  QtRunningProcess(Scheduler& scheduler, std::unique_ptr<QProcess> p)
      : scheduler_(scheduler), p_(std::move(p)), exit_(std::make_shared<ExitState>()), leader_(p_->processId()) {
    ProcessGroups::add(leader_);
    QObject::connect(p_.get(), &QProcess::readyReadStandardOutput, [this] { pump(QProcess::StandardOutput); });
    QObject::connect(p_.get(), &QProcess::readyReadStandardError, [this] { pump(QProcess::StandardError); });
    QObject::connect(p_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
      ProcessGroups::remove(leader_);
      pump(QProcess::StandardOutput);
      pump(QProcess::StandardError);
      flushPartial();
      exit_->code = status == QProcess::NormalExit ? code : -1;
      auto waiters = std::move(exit_->waiters);
      exit_->waiters.clear();
      finished.publish(*exit_->code);
      for (auto& w : waiters) w->finish();
    });
  }
  ~QtRunningProcess() override {
    p_->disconnect();
    if (p_->state() != QProcess::NotRunning) {
      kill();
      if (p_->waitForFinished(1000)) exit_->code = p_->exitStatus() == QProcess::NormalExit ? p_->exitCode() : -1;
    }
    ProcessGroups::remove(leader_);
    // Pending waiters resume later and read only the shared state, never this object.
    exit_->ownerGone = true;
    for (auto& w : std::exchange(exit_->waiters, {})) w->finish();
  }

  qint64 pid() const override { return p_->processId(); }
  bool isRunning() const override { return p_->state() != QProcess::NotRunning; }
  std::optional<int> exitCode() const override { return exit_->code; }
  void terminate() override { p_->terminate(); }
  void kill() override {
    if (p_->state() != QProcess::NotRunning) ProcessGroups::kill(leader_);
    p_->kill();
  }

  QCoro::Task<bool> waitForFinished(Millis limit) override {
    if (exit_->code || !isRunning()) co_return true;
    const std::shared_ptr<ExitState> exit = exit_;
    auto state = std::make_shared<RunState>();
    exit->waiters.push_back(state);
    TimerHandle timer = scheduler_.singleShot(limit, [state] { state->finish(); });
    RunAwaiter awaiter{state};
    co_await awaiter;
    // `this` may be gone by now.
    co_return exit->code.has_value() || exit->ownerGone;
  }

 private:
  void pump(QProcess::ProcessChannel channel) {
    p_->setReadChannel(channel);
    QByteArray& buf = channel == QProcess::StandardOutput ? outBuf_ : errBuf_;
    buf += p_->readAll();
    qsizetype nl;
    while ((nl = buf.indexOf('\n')) >= 0) {
      QByteArray line = buf.left(nl);
      buf.remove(0, nl + 1);
      if (line.endsWith('\r')) line.chop(1);
      outputLines.publish(QString::fromUtf8(line));
    }
  }
  void flushPartial() {
    for (QByteArray* buf : {&outBuf_, &errBuf_}) {
      if (!buf->isEmpty()) outputLines.publish(QString::fromUtf8(*buf));
      buf->clear();
    }
  }

  Scheduler& scheduler_;
  std::unique_ptr<QProcess> p_;
  QByteArray outBuf_, errBuf_;
  std::shared_ptr<ExitState> exit_;
  qint64 leader_;
};

}  // namespace

QCoro::Task<std::shared_ptr<RunningProcess>> QtProcessStarter::start(ProcessRequest request) {
  if (!onLoopThread()) co_return std::shared_ptr<RunningProcess>{};
  auto process = std::make_unique<QProcess>();
  configure(*process, request);
  process->start(QIODevice::ReadWrite);
  // fork/exec answers within milliseconds; Qt reports it through a pipe read here.
  if (process->state() == QProcess::Starting) process->waitForStarted(5000);
  if (process->state() != QProcess::Running) co_return std::shared_ptr<RunningProcess>{};
  if (!request.standardInput.isEmpty()) process->write(request.standardInput);
  co_return std::make_shared<QtRunningProcess>(scheduler_, std::move(process));
}

}  // namespace tarnek
