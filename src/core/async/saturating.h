#pragma once

#include "core/async/scheduler.h"

namespace tarnek {

// `from + d` for a non-negative `d`, held at the largest representable time instead of
// overflowing (a wait from outside may be far longer than any clock will run).
constexpr Millis saturatingAdd(Millis from, Millis d) {
  if (d.count() <= 0) return from;
  return from.count() > Millis::max().count() - d.count() ? Millis::max() : from + d;
}

// QTimer takes int milliseconds: a longer wait is armed in chunks of at most this much until
// all of it has passed, never truncated.
inline constexpr Millis kMaxTimerChunk{2147483647};

}  // namespace tarnek
