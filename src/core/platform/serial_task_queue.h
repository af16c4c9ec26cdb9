#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <deque>
#include <memory>
#include <type_traits>
#include <utility>

#include "core/async/event_loop.h"

namespace tarnek {

// Runs asynchronous operations one after another, in the order they were started: an operation
// begins only once every operation started earlier through the same queue has finished (also
// when one of them threw). The next waiting operation resumes on a later turn of the event loop.
// Whatever the operations touch must outlive them; the queue's own state outlives the queue.
class SerialTaskQueue {
 public:
  SerialTaskQueue() = default;
  SerialTaskQueue(const SerialTaskQueue&) = delete;
  SerialTaskQueue& operator=(const SerialTaskQueue&) = delete;

  // `fn` is called with no arguments and returns a QCoro::Task.
  template <class Fn>
  std::invoke_result_t<Fn> run(Fn fn) {
    using T = typename std::invoke_result_t<Fn>::value_type;
    std::shared_ptr<State> state = state_;
    Turn turn{state};
    co_await turn;
    Release release{state};
    if constexpr (std::is_void_v<T>) {
      co_await fn();
    } else {
      co_return co_await fn();
    }
  }

  // Whether an operation is running or waiting.
  bool busy() const { return state_->busy; }

 private:
  struct State {
    bool busy = false;
    std::deque<std::coroutine_handle<>> waiters;
  };
  struct Turn {
    std::shared_ptr<State> state;
    bool await_ready() const noexcept {
      if (state->busy) return false;
      state->busy = true;
      return true;
    }
    void await_suspend(std::coroutine_handle<> h) const { state->waiters.push_back(h); }
    void await_resume() const noexcept {}
  };
  // Hands the turn to the next waiter (which keeps `busy` set) or frees the queue.
  struct Release {
    std::shared_ptr<State> state;
    explicit Release(std::shared_ptr<State> s) : state(std::move(s)) {}
    Release(const Release&) = delete;
    Release& operator=(const Release&) = delete;
    ~Release() {
      if (state->waiters.empty()) {
        state->busy = false;
        return;
      }
      std::coroutine_handle<> next = state->waiters.front();
      state->waiters.pop_front();
      postToLoop([next] { next.resume(); });
    }
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tarnek
