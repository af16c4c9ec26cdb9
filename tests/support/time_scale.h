#pragma once

#include <chrono>

namespace tarnek::testing {

// How many times longer a test's real-time limits are in this build. An instrumented build
// (TARNEK_SANITIZE) runs several times slower: a TLS handshake or a client's start-up alone can
// outlast the limits that hold in the normal build, which stay as they are.
#ifdef TARNEK_TEST_TIME_SCALE
inline constexpr int kTimeScale = TARNEK_TEST_TIME_SCALE;
#else
inline constexpr int kTimeScale = 1;
#endif

// `limit` stretched for this build: real time a test waits for, or allows, something to happen.
template <class Rep, class Period>
constexpr std::chrono::duration<Rep, Period> scaled(std::chrono::duration<Rep, Period> limit) {
  return limit * kTimeScale;
}
constexpr int scaledMs(int limitMs) { return limitMs * kTimeScale; }

}  // namespace tarnek::testing
