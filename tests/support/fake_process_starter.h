#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <deque>
#include <memory>
#include <vector>

#include "core/async/scheduler.h"
#include "core/platform/process_runner.h"

namespace tarnek::testing {

// A long-lived child on virtual time: prints when told, ends when told (or when terminated,
// unless it ignores the polite request).
class FakeRunningProcess final : public RunningProcess {
 public:
  FakeRunningProcess(Scheduler& scheduler, qint64 pid) : scheduler_(scheduler), pid_(pid) {}

  qint64 pid() const override { return pid_; }
  bool isRunning() const override { return !exit_.has_value(); }
  std::optional<int> exitCode() const override { return exit_; }
  void terminate() override {
    ++terminations;
    if (!ignoresTerminate) end(0);
  }
  void kill() override {
    ++kills;
    end(-1);
  }
  QCoro::Task<bool> waitForFinished(Millis limit) override {
    const Millis until = scheduler_.monotonic() + limit;
    while (!exit_ && scheduler_.monotonic() < until) co_await scheduler_.sleep(Millis(10));
    co_return exit_.has_value();
  }

  void print(const QString& line) { outputLines.publish(line); }
  void end(int code) {
    if (exit_) return;
    exit_ = code;
    finished.publish(code);
  }
  // Ends with `code` after `delay` of virtual time.
  void endAfter(Millis delay, int code) {
    timers_.push_back(scheduler_.singleShot(delay, [this, code] { end(code); }));
  }
  // Prints `lines` after `delay` of virtual time (the starter's caller has subscribed by then).
  void printAfter(Millis delay, QStringList lines) {
    timers_.push_back(scheduler_.singleShot(delay, [this, lines] {
      for (const QString& line : lines) print(line);
    }));
  }

  bool ignoresTerminate = false;
  int terminations = 0;
  int kills = 0;

 private:
  Scheduler& scheduler_;
  qint64 pid_;
  std::optional<int> exit_;
  std::vector<TimerHandle> timers_;
};

// Hands out FakeRunningProcess children (pids 4001, 4002, ...) and records every request;
// `failNext` makes the next start fail. `onStart` runs on each new child before it is returned.
class FakeProcessStarter final : public ProcessStarter {
 public:
  explicit FakeProcessStarter(Scheduler& scheduler) : scheduler_(scheduler) {}

  QCoro::Task<std::shared_ptr<RunningProcess>> start(ProcessRequest request) override {
    requests.push_back(request);
    if (failNext) {
      failNext = false;
      co_return std::shared_ptr<RunningProcess>{};
    }
    auto child = std::make_shared<FakeRunningProcess>(scheduler_, 4000 + static_cast<qint64>(requests.size()));
    children.push_back(child);
    if (onStart) onStart(*child);
    co_return child;
  }

  std::shared_ptr<FakeRunningProcess> last() const { return children.empty() ? nullptr : children.back(); }

  std::vector<ProcessRequest> requests;
  std::vector<std::shared_ptr<FakeRunningProcess>> children;
  std::function<void(FakeRunningProcess&)> onStart;
  bool failNext = false;

 private:
  Scheduler& scheduler_;
};

}  // namespace tarnek::testing
