/*
 * Implements timers over a virtual clock that moves only in advance(). Timers wait in a map sorted
 * by due time and sequence number, so its first element is the next to fire. add() files them,
 * advance() takes them out, runs them and files repeating ones again, and drainEventLoop() lets
 * posted work run in between. Handles refer to the map weakly, so a handle that outlives the
 * scheduler is merely inactive.
 */
#include "core/async/manual_scheduler.h"

#include "core/async/saturating.h"

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QEvent>
#include <QEventLoop>

namespace tarnek {

struct ManualScheduler::Entry {
  std::function<void()> fn;
  Millis interval{0};
  bool repeat = false;
  bool active = true;
  // Copy of the key the entry is filed under; cancelling erases by it, so it must change together
  // with the map.
  Key key{};
};

namespace {
class ManualControl final : public TimerHandle::Control {
 public:
  ManualControl(std::weak_ptr<void> timers, std::shared_ptr<void> entry, std::function<void()> cancelFn,
                std::function<bool()> activeFn)
      : timers_(std::move(timers)), entry_(std::move(entry)), cancel_(std::move(cancelFn)),
        active_(std::move(activeFn)) {}
  void cancel() override {
    if (!timers_.expired() && cancel_) cancel_();
    cancel_ = nullptr;
  }
  bool active() const override { return !timers_.expired() && active_ && active_(); }

 private:
  std::weak_ptr<void> timers_;
  std::shared_ptr<void> entry_;
  std::function<void()> cancel_;
  std::function<bool()> active_;
};
}  // namespace

ManualScheduler::ManualScheduler(QDateTime startUtc)
    : timers_(std::make_shared<std::map<Key, std::shared_ptr<Entry>>>()), wallStart_(std::move(startUtc)) {}

ManualScheduler::~ManualScheduler() = default;

TimerHandle ManualScheduler::add(Millis delay, Millis interval, std::function<void()> fn) {
  auto entry = std::make_shared<Entry>();
  entry->fn = std::move(fn);
  entry->interval = interval;
  entry->repeat = interval.count() > 0;
  // The sequence number keeps keys unique, so timers due at the same moment never displace one
  // another.
  entry->key = Key{saturatingAdd(elapsed_, delay), nextSeq_++};
  timers_->emplace(entry->key, entry);
  std::weak_ptr<std::map<Key, std::shared_ptr<Entry>>> weakTimers = timers_;
  std::weak_ptr<Entry> weakEntry = entry;
  auto cancelFn = [weakTimers, weakEntry] {
    auto timers = weakTimers.lock();
    auto e = weakEntry.lock();
    if (!timers || !e || !e->active) return;
    e->active = false;
    timers->erase(e->key);
  };
  auto activeFn = [weakEntry] {
    auto e = weakEntry.lock();
    return e && e->active;
  };
  return TimerHandle(std::make_shared<ManualControl>(timers_, nullptr, cancelFn, activeFn));
}

TimerHandle ManualScheduler::singleShot(Millis delay, std::function<void()> fn) {
  return add(delay, Millis(0), std::move(fn));
}

TimerHandle ManualScheduler::periodic(Millis interval, std::function<void()> fn) {
  // The floor of 1 ms keeps add() from taking interval 0 for a single shot: such a timer is first
  // due at once, then every millisecond.
  return add(interval, std::max(interval, Millis(1)), std::move(fn));
}

QDateTime ManualScheduler::nowUtc() const {
  return wallStart_.addMSecs((elapsed_ + wallOffset_).count());
}

void ManualScheduler::setWallClock(QDateTime utc) {
  // With 5000 ms elapsed and a wall clock set to start plus 60000 ms, the offset is 55000, and
  // nowUtc() adds both back to 60000.
  wallOffset_ = Millis(wallStart_.msecsTo(utc)) - elapsed_;
}

void ManualScheduler::drainEventLoop() {
  if (!QCoreApplication::instance()) return;
  auto* dispatcher = QAbstractEventDispatcher::instance();
  // The bound ends the loop even when handlers keep posting new events.
  for (int i = 0; i < 1000; ++i) {
    QCoreApplication::sendPostedEvents();
    // Deferred deletions are requested by type, since a plain sendPostedEvents() may leave them
    // waiting for the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool any = dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
    if (!any) {
      QCoreApplication::sendPostedEvents();
      if (!dispatcher || !dispatcher->processEvents(QEventLoop::AllEvents)) break;
    }
  }
}

void ManualScheduler::advance(Millis d) {
  const Millis target = saturatingAdd(elapsed_, d);
  drainEventLoop();
  for (;;) {
    auto it = timers_->begin();
    // The map is read again on each pass, so a timer added by a callback still fires in this call
    // if due by the target. A 100 ms periodic timer under advance(250) fires at 100 and 200, then
    // waits for 300.
    if (it == timers_->end() || it->first.due > target) break;
    auto entry = it->second;
    timers_->erase(it);
    elapsed_ = std::max(elapsed_, entry->key.due);
    // A timer due at the largest time cannot move later; filing it again would make this loop
    // endless.
    if (entry->repeat && entry->key.due < Millis::max()) {
      // Filed again before its callback runs, so the callback can cancel its own timer. The next
      // due time counts from the last one, which avoids drift.
      entry->key = Key{saturatingAdd(entry->key.due, entry->interval), nextSeq_++};
      timers_->emplace(entry->key, entry);
    } else {
      entry->active = false;
    }
    auto fn = entry->fn;
    fn();
    drainEventLoop();
  }
  elapsed_ = target;
  drainEventLoop();
}

std::size_t ManualScheduler::pendingTimers() const { return timers_->size(); }

}  // namespace tarnek
