#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace tarnek {

// Where the system folders are. Every field can be replaced in tests; system() has the real ones.
struct PlatformPaths {
  std::function<QString()> applicationSupport;  // per-user application-support folder
  std::function<QString()> temporary;           // system temporary folder
  std::function<QString()> programData;         // all-users program-data folder
  std::function<QString()> executableFolder;    // folder of the running executable
  std::function<std::optional<QString>(const QString&)> environment;  // one variable, absent when unset

  static PlatformPaths system();
  // All folders under `root` (created on demand by callers), with an empty environment.
  static PlatformPaths under(const QString& root);
};

}  // namespace tarnek
