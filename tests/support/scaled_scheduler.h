#pragma once

#include "core/async/scheduler.h"

namespace tarnek::testing {

// Real-time scheduler that runs every delay `factor` times faster: for tests over real sockets
// whose retry waits (seconds) would otherwise dominate.
class ScaledScheduler final : public Scheduler {
 public:
  explicit ScaledScheduler(int factor) : factor_(factor) {}
  TimerHandle singleShot(Millis delay, std::function<void()> fn) override {
    return Scheduler::system().singleShot(delay / factor_, std::move(fn));
  }
  TimerHandle periodic(Millis interval, std::function<void()> fn) override {
    return Scheduler::system().periodic(std::max(Millis(1), interval / factor_), std::move(fn));
  }
  QDateTime nowUtc() const override { return Scheduler::system().nowUtc(); }
  Millis monotonic() const override { return Scheduler::system().monotonic() * factor_; }

 private:
  int factor_;
};

}  // namespace tarnek::testing
