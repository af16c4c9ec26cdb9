#pragma once

#include <QStringList>

#include "core/utils/logger.h"

namespace tarnek::testing {

// Every log line, at every level, while it lives; logging goes back to its earlier level, with no
// sink, when it is dropped.
class CapturedLog {
 public:
  CapturedLog() : previous_(Logger::minimumLevel()) {
    Logger::setMinimumLevel(LogLevel::Debug);
    Logger::setSink([this](LogLevel, const QString& line) { lines << line; });
  }
  ~CapturedLog() {
    Logger::setSink({});
    Logger::setMinimumLevel(previous_);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  QStringList lines;

 private:
  LogLevel previous_;
};

}  // namespace tarnek::testing
