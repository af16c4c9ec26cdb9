/*
 * Drops messages below a process-wide minimum level and hands the rest to the installed sink, or
 * to standard error when there is none.
 */
#include "core/utils/logger.h"

#include <cstdio>

namespace tarnek {

namespace {
LogLevel gMinimum = LogLevel::Off;
Logger::Sink& sink() {
  static Logger::Sink s;
  return s;
}
}  // namespace

void Logger::setMinimumLevel(LogLevel level) { gMinimum = level; }
LogLevel Logger::minimumLevel() { return gMinimum; }
void Logger::setSink(Sink s) { sink() = std::move(s); }

void Logger::log(LogLevel level, const QString& message) {
  // Off is a threshold, not a message level; it has no entry in the names below.
  if (level == LogLevel::Off || level < gMinimum) return;
  if (sink()) {
    sink()(level, message);
    return;
  }
  static const char* names[] = {"debug", "info", "warning", "error"};
  std::fprintf(stderr, "[%s] %s\n", names[static_cast<int>(level)], message.toUtf8().constData());
}

}  // namespace tarnek
