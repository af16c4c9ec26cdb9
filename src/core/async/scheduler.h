#pragma once

#include <QDateTime>
#include <QCoro/QCoroTask>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace tarnek {

using Millis = std::chrono::milliseconds;

// A timer started by a Scheduler. Cancelled when cancel() is called or the handle is destroyed;
// detach() lets it run on without a handle.
class TimerHandle {
 public:
  struct Control {
    virtual ~Control() = default;
    virtual void cancel() = 0;
    virtual bool active() const = 0;
  };

  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<Control> control) : control_(std::move(control)) {}
  TimerHandle(TimerHandle&&) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      control_ = std::move(other.control_);
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;
  ~TimerHandle() { cancel(); }

  void cancel() {
    if (control_) control_->cancel();
    control_.reset();
  }
  bool active() const { return control_ && control_->active(); }
  void detach() { control_.reset(); }

 private:
  std::shared_ptr<Control> control_;
};

// Source of time and timers. Production uses Qt timers; tests use ManualScheduler's virtual time.
class Scheduler {
 public:
  virtual ~Scheduler() = default;

  virtual TimerHandle singleShot(Millis delay, std::function<void()> fn) = 0;
  virtual TimerHandle periodic(Millis interval, std::function<void()> fn) = 0;
  // Wall clock, UTC.
  virtual QDateTime nowUtc() const = 0;
  // Monotonic clock: only differences mean anything.
  virtual Millis monotonic() const = 0;

  // Resumes after `delay` on this scheduler's time.
  QCoro::Task<void> sleep(Millis delay);

  // The process-wide scheduler on Qt timers.
  static Scheduler& system();
};

// Scheduler on QTimer and the steady clock.
class QtScheduler final : public Scheduler {
 public:
  TimerHandle singleShot(Millis delay, std::function<void()> fn) override;
  TimerHandle periodic(Millis interval, std::function<void()> fn) override;
  QDateTime nowUtc() const override;
  Millis monotonic() const override;
};

}  // namespace tarnek
