#include "core/async/scheduler.h"

#include <QTimer>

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
  QtTimerControl(Millis delay, bool repeat, std::function<void()> fn) : fn_(std::move(fn)) {
    timer_ = new QTimer();
    timer_->setSingleShot(!repeat);
    timer_->setTimerType(Qt::PreciseTimer);
    timer_->setInterval(static_cast<int>(std::max<Millis::rep>(0, delay.count())));
  }
  void start(const std::shared_ptr<QtTimerControl>& self) {
    // The timer holds its control alive while it runs; cancel() or the last shot releases it.
    QObject::connect(timer_, &QTimer::timeout, timer_, [self] { self->fire(); });
    self_ = self;
    timer_->start();
  }
  void cancel() override {
    if (!timer_) return;
    QTimer* t = timer_;
    timer_ = nullptr;
    t->stop();
    t->deleteLater();
    auto keep = std::move(self_);
  }
  bool active() const override { return timer_ != nullptr; }
  ~QtTimerControl() override {
    if (timer_) timer_->deleteLater();
  }

 private:
  void fire() {
    if (!timer_) return;
    auto keep = self_;  // fn may cancel and release the last reference
    auto fn = fn_;
    if (timer_->isSingleShot()) cancel();
    fn();
  }

  QTimer* timer_ = nullptr;
  std::function<void()> fn_;
  std::shared_ptr<QtTimerControl> self_;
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
