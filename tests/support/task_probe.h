#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

#include "support/time_scale.h"

namespace tarnek::testing {

// Watches a running task: tests start it, move virtual time, then look at the outcome.
template <class T>
struct TaskProbe {
  using V = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  bool done = false;
  std::optional<V> value;
  std::exception_ptr error;

  const V& get() const { return *value; }
  template <class E>
  std::optional<E> errorAs() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
};

template <class T>
std::shared_ptr<TaskProbe<T>> observe(QCoro::Task<T> task) {
  auto probe = std::make_shared<TaskProbe<T>>();
  [](QCoro::Task<T> t, std::shared_ptr<TaskProbe<T>> p) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
        p->value = std::monostate{};
      } else {
        p->value = co_await std::move(t);
      }
    } catch (...) {
      p->error = std::current_exception();
    }
    p->done = true;
  }(std::move(task), probe);
  return probe;
}

// Runs the real event loop until `task` finishes (at most `limitMs` of real time, stretched in
// an instrumented build) and answers its value; rethrows what it threw. Unlike QCoro::waitFor,
// T need not be default-constructible.
template <class T>
auto waitFor(QCoro::Task<T> task, int limitMs = 30000) {
  auto probe = observe(std::move(task));
  QDeadlineTimer deadline(scaledMs(limitMs));
  while (!probe->done && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  if (!probe->done) throw std::runtime_error("waitFor: task did not finish in time");
  if (probe->error) std::rethrow_exception(probe->error);
  if constexpr (!std::is_void_v<T>) return std::move(*probe->value);
}

}  // namespace tarnek::testing
