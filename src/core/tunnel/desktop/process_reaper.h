#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"

namespace tarnek {

// Makes sidecar processes die with the client and removes an Xray sidecar a crash left behind.
// Windows: sidecars go into a kill-on-close job object. Linux: the process runner binds every
// child at fork (PR_SET_PDEATHSIG), so a sidecar is bound when we are its parent. The Xray
// sidecar's id and program path are recorded in `tarnek_xray.pid` (private runtime folder)
// while it runs; at the next start an orphan is killed only when provably ours: its full image
// path equals the recorded one, checked and killed through one handle (Windows) or pidfd (Linux).
class ProcessReaper {
 public:
  // The Win32 calls, as plain functions over integer handles (0: none). Defaults: the calls in
  // core/platform/windows on Windows, empty elsewhere (every answer "no").
  struct Win32 {
    std::function<std::uintptr_t()> createKillOnCloseJob;
    std::function<std::uintptr_t(qint64 pid)> openForJob;  // terminate and set-quota rights
    std::function<bool(std::uintptr_t job, std::uintptr_t process)> assignToJob;
    std::function<std::uintptr_t(qint64 pid)> openForQueryAndTerminate;
    std::function<std::optional<QString>(std::uintptr_t process)> imagePath;
    std::function<bool(std::uintptr_t process)> terminate;
    std::function<void(std::uintptr_t handle)> closeHandle;

    static Win32 system();
  };
  struct Options {
    std::shared_ptr<ProcessRunner> runner;          // tasklist; null: the platform's runner
    PlatformPaths paths = PlatformPaths::system();  // SystemRoot, the runtime folder
    bool windows = runsOnWindows();
    Win32 win32 = Win32::system();
    Millis toolTimeLimit{10000};
  };

  ProcessReaper();
  explicit ProcessReaper(Options options);
  // The default collaborators hold `this`.
  ProcessReaper(const ProcessReaper&) = delete;
  ProcessReaper& operator=(const ProcessReaper&) = delete;

  // True when the process is now tied to the client's life. Windows: in the job (made on the
  // first call and kept for the run, also when making it failed). Linux: we are its parent.
  bool atarAlaVidaDeLaApp(qint64 pid);
  // Records the Xray sidecar: "<pid>\n<program path>". Errors are ignored.
  QCoro::Task<void> anotarSidecar(qint64 pid, QString programPath);
  // Deletes the PID file (a link is removed, never followed).
  QCoro::Task<void> olvidarSidecar();
  // At start-up: reads and deletes the PID file; true when its process was our Xray sidecar
  // and has been killed.
  QCoro::Task<bool> matarSidecarHuerfano();

  // Replaceable collaborators (defaults: the ...PorDefecto members).
  std::function<QString()> fichaPid;  // the PID file's path; empty: none here
  std::function<bool(qint64 pid, QString path)> matarPid;  // kills when the image is `path`
  std::function<QCoro::Task<bool>(qint64 pid, QString path)> esNuestroXray;

  QString fichaPidPorDefecto() const;
  // Opens the process once, confirms through that handle (pidfd) that its image is `path`,
  // and kills it through the same handle. True when killed.
  bool matarPidPorDefecto(qint64 pid, const QString& path);
  // Windows: the `tasklist` CSV line names exactly "xray.exe" with that id. Linux: the
  // process's executable is `path`.
  QCoro::Task<bool> esNuestroXrayPorDefecto(qint64 pid, QString path);

  // Full image paths compared: ignoring case and slash direction (Windows); canonical, with the
  // kernel's " (deleted)" stripped (Linux).
  static bool sameImage(const QString& recorded, const QString& actual, bool windows);
  // A `tasklist /FO CSV /NH` answer names exactly "xray.exe" with process id `pid`.
  static bool tasklistNamesXray(const QString& csv, qint64 pid);

 private:
  std::uintptr_t job();

  Options options_;
  std::optional<std::uintptr_t> job_;  // absent until first needed; 0 when making it failed
};

}  // namespace tarnek
