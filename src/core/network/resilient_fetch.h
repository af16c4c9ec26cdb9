#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "core/async/scheduler.h"
#include "core/utils/result.h"

namespace tarnek {

inline bool isTransientErrorCode(const QString& code) {
  return code == QLatin1String("NETWORK_ERROR") || code == QLatin1String("TIMEOUT") ||
         code == QLatin1String("INTERNAL_ERROR") || code == QLatin1String("UNEXPECTED");
}

// Calls `call` up to three times, waiting 800 ms then 1,600 ms after transient failures, and
// answers the value. Throws the final AppError itself; an exception from `call` passes through.
template <class T>
QCoro::Task<T> fetchResilient(Scheduler& scheduler, std::function<QCoro::Task<Result<T>>()> call) {
  static constexpr Millis kDelays[] = {Millis(800), Millis(1600)};
  for (int attempt = 0;; ++attempt) {
    Result<T> result = co_await call();
    if (result.isSuccess()) {
      if constexpr (std::is_void_v<T>) {
        co_return;
      } else {
        co_return std::move(result).value();
      }
    }
    if (isTransientErrorCode(result.error().code()) && attempt < 2) {
      co_await scheduler.sleep(kDelays[attempt]);
      continue;
    }
    throw result.error();
  }
}

}  // namespace tarnek
