#pragma once

#include <QString>
#include <functional>

namespace tarnek {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Off = 4 };

// One leveled logger. The shipped configuration drops every event (minimum level Off); tests
// may install a sink and lower the level. Never pass tokens, keys, passwords or config texts.
class Logger {
 public:
  using Sink = std::function<void(LogLevel, const QString&)>;

  static void setMinimumLevel(LogLevel level);
  static LogLevel minimumLevel();
  static void setSink(Sink sink);  // empty: standard error

  static void log(LogLevel level, const QString& message);
  static void debug(const QString& m) { log(LogLevel::Debug, m); }
  static void info(const QString& m) { log(LogLevel::Info, m); }
  static void warning(const QString& m) { log(LogLevel::Warning, m); }
  static void error(const QString& m) { log(LogLevel::Error, m); }
};

}  // namespace tarnek
