#include "core/async/scheduler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "core/async/saturating.h"

namespace tarnek {

namespace {

struct SleepAwaiter {
  Scheduler* scheduler;
  Millis delay;

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    scheduler->singleShot(delay, [h] { h.resume(); }).detach();
  }
  void await_resume() const noexcept {}
};

class QtTimerControl final : public TimerHandle::Control {
 public:
  // Negative delays count as 0.
  QtTimerControl(Millis delay, bool repeat, std::function<void()> fn)
      : fn_(std::move(fn)), interval_(std::max(delay, Millis(0))), repeat_(repeat) {
    // A timer still pending when the application object goes is deleted with it, and so is
    // its control (the connection below is the only owner while the timer runs).
    QCoreApplication* app = QCoreApplication::instance();
    timer_ = new QTimer(app && app->thread() == QThread::currentThread() ? app : nullptr);
    timer_->setTimerType(Qt::PreciseTimer);
    // Within QTimer's range the timer repeats by itself; beyond it every chunk is one shot.
    timer_->setSingleShot(!repeat || chunked());
  }
  void start(const std::shared_ptr<QtTimerControl>& self) {
    // The timer holds its control alive while it runs; cancel() or the last shot releases it.
    QObject::connect(timer_, &QTimer::timeout, timer_, [self] { self->onTimeout(); });
    remaining_ = interval_;
    armNextChunk();
  }
  void cancel() override {
    if (!timer_) return;
    QTimer* t = timer_;
    timer_ = nullptr;
    t->stop();
    t->deleteLater();
  }
  bool active() const override { return timer_ != nullptr; }
  ~QtTimerControl() override {
    if (timer_) timer_->deleteLater();
  }

 private:
  bool chunked() const { return interval_ > kMaxTimerChunk; }

  void armNextChunk() {
    const Millis chunk = std::min(remaining_, kMaxTimerChunk);
    remaining_ -= chunk;
    timer_->start(static_cast<int>(chunk.count()));
  }

  void onTimeout() {
    if (!timer_) return;
    if (remaining_ > Millis(0)) {
      armNextChunk();
      return;
    }
    auto fn = fn_;  // fn may cancel; the connection keeps this alive until the timer is deleted
    if (!repeat_) {
      cancel();
    } else if (chunked()) {
      remaining_ = interval_;
      armNextChunk();
    }
    fn();
  }

  QPointer<QTimer> timer_;  // cleared when the application object deletes a pending timer
  std::function<void()> fn_;
  Millis interval_;
  Millis remaining_{0};
  bool repeat_;
};

TimerHandle startQtTimer(Millis delay, bool repeat, std::function<void()> fn) {
  auto control = std::make_shared<QtTimerControl>(delay, repeat, std::move(fn));
  control->start(control);
  return TimerHandle(control);
}

}  // namespace

QCoro::Task<void> Scheduler::sleep(Millis delay) {
  SleepAwaiter awaiter{this, delay};
  co_await awaiter;
}

Scheduler& Scheduler::system() {
  static QtScheduler scheduler;
  return scheduler;
}

TimerHandle QtScheduler::singleShot(Millis delay, std::function<void()> fn) {
  return startQtTimer(delay, false, std::move(fn));
}

TimerHandle QtScheduler::periodic(Millis interval, std::function<void()> fn) {
  return startQtTimer(interval, true, std::move(fn));
}

QDateTime QtScheduler::nowUtc() const { return QDateTime::currentDateTimeUtc(); }

Millis QtScheduler::monotonic() const {
  return std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now().time_since_epoch());
}

}  // namespace tarnek
