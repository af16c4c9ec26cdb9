#include "core/platform/process_runner.h"

#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#endif

#include "core/async/event_loop.h"
#include "core/async/tasks.h"

namespace tarnek {

namespace {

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
#ifdef Q_OS_LINUX
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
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

struct RunAwaiter {
  std::shared_ptr<RunState> s;
  bool await_ready() const noexcept { return s->done; }
  void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<ProcessResult> QtProcessRunner::run(ProcessRequest request) {
  ProcessResult result;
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
  TimerHandle limit;
  if (!state->done) {
    QProcess* raw = process.get();
    limit = scheduler_.singleShot(request.timeLimit, [raw, state, &result] {
      if (state->done) return;
      result.timedOut = true;
      raw->kill();
    });
    if (!request.standardInput.isEmpty()) process->write(request.standardInput);
    process->closeWriteChannel();
    RunAwaiter awaiter{state};
    co_await awaiter;
  }
  limit.cancel();
  if (failedToStart) {
    result.started = false;
    result.timedOut = false;
    co_return result;
  }
  result.started = true;
  result.standardOutput = process->readAllStandardOutput();
  result.standardError = process->readAllStandardError();
  result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  co_return result;
}

namespace {

class QtRunningProcess final : public RunningProcess {
 public:
  QtRunningProcess(Scheduler& scheduler, std::unique_ptr<QProcess> p) : scheduler_(scheduler), p_(std::move(p)) {
    QObject::connect(p_.get(), &QProcess::readyReadStandardOutput, [this] { pump(QProcess::StandardOutput); });
    QObject::connect(p_.get(), &QProcess::readyReadStandardError, [this] { pump(QProcess::StandardError); });
    QObject::connect(p_.get(), &QProcess::finished, [this](int code, QProcess::ExitStatus status) {
      pump(QProcess::StandardOutput);
      pump(QProcess::StandardError);
      flushPartial();
      exit_ = status == QProcess::NormalExit ? code : -1;
      auto waiters = std::move(waiters_);
      waiters_.clear();
      finished.publish(*exit_);
      for (auto& w : waiters) w->finish();
    });
  }
  ~QtRunningProcess() override {
    if (p_->state() != QProcess::NotRunning) {
      p_->kill();
      p_->waitForFinished(1000);
    }
    p_->disconnect();
  }

  qint64 pid() const override { return p_->processId(); }
  bool isRunning() const override { return p_->state() != QProcess::NotRunning; }
  std::optional<int> exitCode() const override { return exit_; }
  void terminate() override { p_->terminate(); }
  void kill() override { p_->kill(); }

  QCoro::Task<bool> waitForFinished(Millis limit) override {
    if (exit_ || !isRunning()) co_return true;
    auto state = std::make_shared<RunState>();
    waiters_.push_back(state);
    TimerHandle timer = scheduler_.singleShot(limit, [state] { state->finish(); });
    RunAwaiter awaiter{state};
    co_await awaiter;
    co_return exit_.has_value() || !isRunning();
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
  std::optional<int> exit_;
  std::vector<std::shared_ptr<RunState>> waiters_;
};

}  // namespace

QCoro::Task<std::shared_ptr<RunningProcess>> QtProcessStarter::start(ProcessRequest request) {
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
