/*
 * Carries the outcome of an operation as a value, so that errors travel through return types and
 * coroutines instead of exceptions. A variant holds either the success or the failure, and map and
 * flatMap run the next step only on a success, passing a copy of the error along otherwise.
 * Results without a value take their own branches throughout, because void can be neither stored
 * nor passed.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/async/event_loop.h"
#include "core/utils/app_error.h"

namespace tarnek {

template <class T>
struct Success {
  T value;
};
// Lets Result<void> use the same variant as the others, with an empty success.
template <>
struct Success<void> {};
// These guides let callers write Success{} or Success{x} without naming the type.
Success() -> Success<void>;
template <class T>
Success(T) -> Success<T>;

struct Failure {
  AppError error;
};

template <class T>
class Result;

namespace detail {
template <class X>
struct IsResult : std::false_type {};
template <class X>
struct IsResult<Result<X>> : std::true_type {
  using Value = X;
};
}  // namespace detail

// Outcome of a fallible operation: a Success with a value, or a Failure with an AppError.
template <class T>
class Result {
 public:
  using Value = T;

  // The constructors are implicit so that a function can simply return a Success, a Failure or an
  // AppError.
  Result(Success<T> s) : v_(std::move(s)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure f) : v_(std::move(f)) {}     // NOLINT(google-explicit-constructor)
  Result(AppError e) : v_(Failure{std::move(e)}) {}  // NOLINT(google-explicit-constructor)

  // The index follows the order of the variant's alternatives, so that order must not change.
  bool isSuccess() const { return v_.index() == 0; }
  bool isFailure() const { return v_.index() == 1; }
  explicit operator bool() const { return isSuccess(); }

  template <class U = T>
    requires(!std::is_void_v<U>)
  const U& value() const& {
    assert(isSuccess());
    return std::get<0>(v_).value;
  }
  // On an expiring Result this gives a reference into it, so the value must be moved out before
  // the full expression ends.
  template <class U = T>
    requires(!std::is_void_v<U>)
  U&& value() && {
    assert(isSuccess());
    return std::move(std::get<0>(v_).value);
  }
  template <class U = T>
    requires(!std::is_void_v<U>)
  U valueOr(U fallback) const {
    return isSuccess() ? std::get<0>(v_).value : std::move(fallback);
  }

  // Asking a Success for its error is a programming error.
  const AppError& error() const {
    assert(isFailure());
    return std::get<1>(v_).error;
  }

  // Both handlers must return the same type, since the return type is deduced from both calls.
  template <class FailureFn, class SuccessFn>
  auto when(FailureFn&& onFailure, SuccessFn&& onSuccess) const {
    if (isFailure()) return onFailure(error());
    if constexpr (std::is_void_v<T>) {
      return onSuccess();
    } else {
      return onSuccess(std::get<0>(v_).value);
    }
  }

  // On a failure fn is not called, but its return type still fixes the type of the Result. A fn
  // that itself returns a Result gives a nested one; flatMap avoids this for asynchronous steps.
  template <class Fn>
  auto map(Fn&& fn) const {
    if constexpr (std::is_void_v<T>) {
      using U = std::invoke_result_t<Fn>;
      if (isFailure()) return Result<U>(Failure{error()});
      if constexpr (std::is_void_v<U>) {
        fn();
        return Result<void>(Success<void>{});
      } else {
        return Result<U>(Success<U>{fn()});
      }
    } else {
      using U = std::invoke_result_t<Fn, const T&>;
      if (isFailure()) return Result<U>(Failure{error()});
      if constexpr (std::is_void_v<U>) {
        fn(std::get<0>(v_).value);
        return Result<void>(Success<void>{});
      } else {
        return Result<U>(Success<U>{fn(std::get<0>(v_).value)});
      }
    }
  }

  // Chains a step that returns a Task<Result<U>>. A Failure skips the step and still completes
  // on a later turn of the event loop, never synchronously.
  template <class Fn>
  auto flatMap(Fn fn) const {
    if constexpr (std::is_void_v<T>) {
      using Next = typename std::invoke_result_t<Fn>::value_type;
      return flatMapImpl<Next>(*this, std::move(fn));
    } else {
      using Next = typename std::invoke_result_t<Fn, const T&>::value_type;
      return flatMapImpl<Next>(*this, std::move(fn));
    }
  }

 private:
  // Static, with parameters by value: the coroutine frame owns the Result and the step, so flatMap
  // may be called on a temporary that is gone before the task finishes.
  template <class Next, class Fn>
  static QCoro::Task<Next> flatMapImpl(Result self, Fn fn) {
    if (self.isFailure()) {
      co_await yieldToEventLoop();
      co_return Next(Failure{self.error()});
    }
    if constexpr (std::is_void_v<T>) {
      co_return co_await fn();
    } else {
      co_return co_await fn(std::get<0>(self.v_).value);
    }
  }

  std::variant<Success<T>, Failure> v_;
};

// Shorthand for a failure of any result type.
inline Failure fail(QString code, QString message) { return Failure{AppError(std::move(code), std::move(message))}; }

}  // namespace tarnek
