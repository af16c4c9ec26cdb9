#pragma once

#include <QStringList>

#include "core/utils/logger.h"

namespace tarnek::testing {

// Every log line, at every level, while it lives; logging goes back to off when it is dropped.
class CapturedLog {
 public:
  CapturedLog() {
    Logger::setMinimumLevel(LogLevel::Debug);
    Logger::setSink([this](LogLevel, const QString& line) { lines << line; });
  }
  ~CapturedLog() {
    Logger::setSink({});
    Logger::setMinimumLevel(LogLevel::Off);
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  QStringList lines;
};

}  // namespace tarnek::testing
