#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

#include "support/time_scale.h"

namespace tarnek::testing {

// Runs the event loop until `done` or `limitMs` of real time (stretched in an instrumented
// build). `done` is asked once per turn, and the answer is its last one: a check with side
// effects (a handshake with another process) is never asked again after it said yes.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 3000) {
  QDeadlineTimer deadline(scaledMs(limitMs));
  bool ok = done();
  while (!ok && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    ok = done();
  }
  return ok;
}

}  // namespace tarnek::testing
