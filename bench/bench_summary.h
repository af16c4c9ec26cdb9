#pragma once

#include <cstdio>
#include <string>

// One line per target a benchmark is held to; scripts/bench gathers these lines into the table
// it ends with, so a figure over its target shows at a glance.
namespace bench {

inline constexpr const char* kSummaryPrefix = "summary: ";

// `figure` and `target` are what the table shows, e.g. "1.21x" and "<= 1.30x".
inline void reportTarget(const std::string& name, const std::string& figure, const std::string& target, bool met) {
  std::printf("%s%s | %s | %s | %s\n", kSummaryPrefix, name.c_str(), figure.c_str(), target.c_str(),
              met ? "met" : "OVER");
  std::fflush(stdout);
}

inline std::string formatted(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace bench
