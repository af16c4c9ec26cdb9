#pragma once

#include <QCoro/QCoroTask>

#include "core/async/scheduler.h"
#include "core/utils/result.h"

namespace gallery {

// A wait long enough that a scene shows its loading state.
inline constexpr tarnek::Millis kForever{3600 * 1000};

// The sample repositories' answer, after `wait` (none: at once).
template <class T>
QCoro::Task<tarnek::Result<T>> later(tarnek::Result<T> answer, tarnek::Millis wait) {
  if (wait.count() > 0) co_await tarnek::Scheduler::system().sleep(wait);
  co_return answer;
}

}  // namespace gallery
