#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include "core/async/event_loop.h"
#include "core/async/scheduler.h"
#include "core/utils/app_error.h"
#include "core/utils/logger.h"

namespace tarnek {

namespace detail {
inline void logLostException(const char* where) {
  try {
    throw;
  } catch (const AppError& e) {
    Logger::error(QStringLiteral("%1: %2").arg(QLatin1String(where), e.toString()));
  } catch (const std::exception& e) {
    Logger::error(QStringLiteral("%1: %2").arg(QLatin1String(where), QString::fromUtf8(e.what())));
  } catch (...) {
    Logger::error(QStringLiteral("%1: unknown exception").arg(QLatin1String(where)));
  }
}
}  // namespace detail

// Starts (or keeps running) a task nobody waits for; anything it throws is caught and logged.
template <class T>
void fireAndForget(QCoro::Task<T> task) {
  [](QCoro::Task<T> t) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      detail::logLostException("fireAndForget");
    }
  }(std::move(task));
}

// Starts a task on a later turn of the event loop: for work begun inside a signal or a
// broadcast handler, which must not run inline in the emitter.
template <class Fn>
void fireAndForgetQueued(Fn fn) {
  postToLoop([fn = std::move(fn)]() mutable { fireAndForget(fn()); });
}

// Waits for `task` at most `limit`. Answers the value, or nullopt on time-out; the inner task
// keeps running after the limit and its late outcome is dropped.
template <class T>
QCoro::Task<std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>>> withTimeout(
    Scheduler& scheduler, QCoro::Task<T> task, Millis limit) {
  using V = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  struct Shared {
    std::optional<V> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
    TimerHandle timer;
  };
  auto shared = std::make_shared<Shared>();

  auto finish = [](const std::shared_ptr<Shared>& s) {
    if (s->done) return;
    s->done = true;
    s->timer.cancel();
    if (auto h = std::exchange(s->waiter, nullptr)) h.resume();
  };

  // Runner: awaits the inner task; finishes the wait if it is still open.
  [](QCoro::Task<T> t, std::shared_ptr<Shared> s, decltype(finish) fin) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
        if (!s->done) s->value = std::monostate{};
      } else {
        auto v = co_await std::move(t);
        if (!s->done) s->value = std::move(v);
      }
    } catch (...) {
      if (!s->done) s->error = std::current_exception();
      else detail::logLostException("withTimeout");
    }
    fin(s);
  }(std::move(task), shared, finish);

  if (!shared->done) {
    shared->timer = scheduler.singleShot(limit, [shared, finish] { finish(shared); });
    struct Awaiter {
      std::shared_ptr<Shared> s;
      bool await_ready() const noexcept { return s->done; }
      void await_suspend(std::coroutine_handle<> h) { s->waiter = h; }
      void await_resume() const noexcept {}
    };
    Awaiter awaiter{shared};
    co_await awaiter;
  }
  if (shared->error) std::rethrow_exception(shared->error);
  co_return std::move(shared->value);
}

}  // namespace tarnek
