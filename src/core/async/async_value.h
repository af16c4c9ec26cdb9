#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/tasks.h"
#include "core/utils/app_error.h"

namespace tarnek {

// A screen's data source: loading, a value or an error. The first watcher starts a fetch; a
// refresh fetches again and keeps the last value on show meanwhile; when the last watcher goes
// the data is discarded, and a result that arrives after a newer fetch or a discard is dropped.
template <class T>
class AsyncValue {
 public:
  // Answers the value or throws an AppError (fetchResilient does that).
  using Fetch = std::function<QCoro::Task<T>()>;

  struct Snapshot {
    bool loading = true;
    std::optional<T> value;
    std::optional<AppError> error;
  };

  explicit AsyncValue(Fetch fetch) : s_(std::make_shared<Shared>()) { s_->fetch = std::move(fetch); }
  ~AsyncValue() {
    ++s_->generation;
    s_->changes.close();
  }
  AsyncValue(const AsyncValue&) = delete;
  AsyncValue& operator=(const AsyncValue&) = delete;

  const Snapshot& snapshot() const { return s_->snapshot; }
  bool isWatched() const { return s_->watchers > 0; }

  // The handler gets every new snapshot; the subscription ends the watch.
  [[nodiscard]] Subscription watch(std::function<void(const Snapshot&)> onChange) {
    auto inner = s_->changes.subscribe(std::move(onChange));
    if (++s_->watchers == 1) start(s_);
    std::weak_ptr<Shared> weak = s_;
    auto holder = std::make_shared<Subscription>(std::move(inner));
    return Subscription([weak, holder] {
      holder->reset();
      auto s = weak.lock();
      if (!s || --s->watchers > 0) return;
      ++s->generation;  // discard: a late result is dropped
      s->snapshot = Snapshot{};
    });
  }

  // Fetches again; the last value stays until the new one arrives.
  void refresh() {
    if (s_->watchers > 0) start(s_);
  }

  // Fetches again from scratch: the last value and error are dropped, so the watchers see the
  // loading state until the new result arrives.
  void restart() {
    if (s_->watchers == 0) return;
    s_->snapshot = Snapshot{};
    start(s_);
  }

 private:
  struct Shared {
    Fetch fetch;
    Snapshot snapshot;
    Broadcast<Snapshot> changes;
    int watchers = 0;
    std::uint64_t generation = 0;
  };

  static void start(const std::shared_ptr<Shared>& s) {
    const std::uint64_t mine = ++s->generation;
    s->snapshot.loading = true;
    s->changes.publish(s->snapshot);
    fireAndForget(run(s, mine));
  }

  static QCoro::Task<void> run(std::shared_ptr<Shared> s, std::uint64_t mine) {
    std::optional<T> value;
    std::optional<AppError> error;
    try {
      value = co_await s->fetch();
    } catch (const AppError& e) {
      error = e;
    } catch (const std::exception& e) {
      error = AppError(QStringLiteral("UNEXPECTED"), QString::fromUtf8(e.what()));
    }
    if (s->generation != mine) co_return;  // stale
    s->snapshot.loading = false;
    if (value) {
      s->snapshot.value = std::move(value);
      s->snapshot.error.reset();
    } else {
      s->snapshot.error = error;
    }
    s->changes.publish(s->snapshot);
  }

  std::shared_ptr<Shared> s_;
};

}  // namespace tarnek
