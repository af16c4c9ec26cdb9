#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace tarnek {

// Where the system folders are. Every field can be replaced in tests; system() has the real ones.
struct PlatformPaths {
  std::function<QString()> applicationSupport;  // per-user application-support folder
  std::function<QString()> temporary;           // system temporary folder
  std::function<QString()> programData;         // all-users program-data folder
  std::function<QString()> executableFolder;    // folder of the running executable
  // The client's private runtime folder (PID file, sidecar log), created owner-only on first
  // use; empty when no such folder can be had.
  std::function<QString()> runtime;
  std::function<std::optional<QString>(const QString&)> environment;  // one variable, absent when unset

  static PlatformPaths system();
  // The private runtime folder for `environment`: on Linux $XDG_RUNTIME_DIR/tarnekvpn, or
  // /run/tarnekvpn for root, made 0700 and refused (empty) when it is a link or not ours; never
  // the shared temporary folder. On Windows the per-user temporary folder `temporary`.
  // `rootBase` stands for /run.
  static QString privateRuntimeFolder(const std::function<std::optional<QString>(const QString&)>& environment,
                                      const QString& temporary, const QString& rootBase = QStringLiteral("/run"));
  // All folders under `root` (created on demand by callers), with an empty environment.
  static PlatformPaths under(const QString& root);
};

// Whether this build runs on Windows (the tool and registry layers choose their form by it).
constexpr bool runsOnWindows() {
#ifdef Q_OS_WIN
  return true;
#else
  return false;
#endif
}

// `<SystemRoot>\System32\<tool>`: SystemRoot from `paths.environment` when it is an absolute
// drive path, else "C:\Windows".
QString windowsSystemTool(const PlatformPaths& paths, const QString& tool);

}  // namespace tarnek
