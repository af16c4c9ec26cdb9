#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <coroutine>
#include <functional>

namespace tarnek {

// g++ 12 may destroy a temporary awaiter twice when it is built inside the co_await expression
// (`co_await Awaiter{ptr};`). Always name awaiters that own anything: `Awaiter a{ptr}; co_await a;`.

// Runs fn on a later turn of the event loop (queued, never inline).
inline void postToLoop(std::function<void()> fn) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

// co_await yieldToEventLoop(): suspends and resumes on a later turn of the event loop.
struct YieldToEventLoop {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const { postToLoop([h] { h.resume(); }); }
  void await_resume() const noexcept {}
};
inline YieldToEventLoop yieldToEventLoop() { return {}; }

}  // namespace tarnek
