#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "core/async/scheduler.h"

namespace tarnek {

// Virtual-time scheduler for tests: nothing fires until advance() moves the clock. Due timers
// fire in order of due time, then of creation; the event loop is drained before and after each.
class ManualScheduler final : public Scheduler {
 public:
  explicit ManualScheduler(QDateTime startUtc = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
  ~ManualScheduler() override;

  TimerHandle singleShot(Millis delay, std::function<void()> fn) override;
  TimerHandle periodic(Millis interval, std::function<void()> fn) override;
  QDateTime nowUtc() const override;
  Millis monotonic() const override { return elapsed_; }

  // Moves virtual time forward by `d`, firing every timer that falls due on the way.
  void advance(Millis d);
  // Fires whatever is due now and drains the event loop, without moving time.
  void runPending() { advance(Millis(0)); }
  // Processes queued events until none are left (bounded).
  static void drainEventLoop();

  // Sets the wall clock without touching the monotonic clock (a user changing the clock).
  void setWallClock(QDateTime utc);

  Millis elapsed() const { return elapsed_; }
  std::size_t pendingTimers() const;

 private:
  struct Entry;
  struct Key {
    Millis due;
    std::uint64_t seq;
    auto operator<=>(const Key&) const = default;
  };
  TimerHandle add(Millis delay, Millis interval, std::function<void()> fn);

  std::shared_ptr<std::map<Key, std::shared_ptr<Entry>>> timers_;
  std::uint64_t nextSeq_ = 0;
  Millis elapsed_{0};
  QDateTime wallStart_;
  Millis wallOffset_{0};
};

}  // namespace tarnek
