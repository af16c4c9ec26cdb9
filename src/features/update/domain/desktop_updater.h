#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/platform/installer_launcher.h"
#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"
#include "core/utils/result.h"
#include "features/update/data/app_version_dto.h"
#include "features/update/data/installer_download.h"
#include "features/update/domain/update_guard.h"

namespace tarnek {

// Error codes of the installer update.
namespace update_errors {
inline constexpr const char* kNotNewer = "UPDATE_NOT_NEWER";
inline constexpr const char* kNoUrl = "UPDATE_NO_URL";
inline constexpr const char* kDownloadFailed = "UPDATE_DOWNLOAD_FAILED";
inline constexpr const char* kHashMismatch = "UPDATE_HASH_MISMATCH";
inline constexpr const char* kUnverified = "UPDATE_UNVERIFIED";
inline constexpr const char* kApplyFailed = "UPDATE_APPLY_FAILED";
AppError make(const char* code);
}  // namespace update_errors

// The collaborators of the installer update; every one has a production default.
struct DesktopUpdaterDeps {
  PlatformPaths paths = PlatformPaths::system();  // the temporary folder and SystemRoot
  // The download client; null: QtInstallerDownloader on the system roots (+ the development roots).
  std::shared_ptr<InstallerDownloader> downloader;
  // Runs PowerShell (signature and mark of the web); null: QtProcessRunner.
  std::shared_ptr<ProcessRunner> runner;
  // Holds and starts the installer; null: this platform's (Linux: canStart() false).
  std::shared_ptr<InstallerLauncher> launcher;
  // Thumbprints of the publishers whose Authenticode signature accepts an installer that has
  // no published hash; nullopt: the compiled-in list (empty by default: only a hash accepts).
  std::optional<QStringList> trustedSigners;
};

// Downloads the installer a manifest names, accepts it by its published SHA-256 (or, without
// one, by a valid signature of a listed publisher), lets the caller close the tunnel and starts
// it detached so that it can replace the running client.
class DesktopUpdater {
 public:
  using Progress = std::function<void(double)>;
  using BeforeStart = std::function<QCoro::Task<void>()>;

  static constexpr Millis kPowerShellLimit{60000};
  static inline const QStringList kInstallerArguments{QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
                                                      QStringLiteral("/NORESTART"), QStringLiteral("/NOCANCEL")};

  explicit DesktopUpdater(DesktopUpdaterDeps deps = {});

  // Success once the installer has started. Fails with one of update_errors; never throws.
  QCoro::Task<Result<void>> downloadVerifyApply(QString current, BeforeStart beforeStart, AppVersionDto manifest,
                                                Progress progress = {});

  // `latestVersion` without anything but ASCII letters, digits, ".", "_", "+", "-"; "desconocida"
  // when nothing is left.
  static QString versionSegmentoSeguro(const QString& version);
  // The SHA-256 of everything read through the handle, 64 lower-case hex digits; nullopt on a
  // read error.
  static std::optional<QString> sha256Hex(HeldInstaller& file);
  // The file name the installer is saved under.
  static QString installerFileName(const QString& version);

  // True for status "Valid" signed by a listed publisher.
  QCoro::Task<bool> verifyAuthenticode(QString path);
  QCoro::Task<void> clearMarkOfTheWeb(QString path);

 private:
  QCoro::Task<Result<void>> run(QString current, BeforeStart beforeStart, AppVersionDto manifest, Progress progress);
  ProcessRequest powerShell(const QString& command, const QString& path) const;

  DesktopUpdaterDeps deps_;
  QStringList signers_;
};

// The store updater of phones; never chosen on the desktop.
class AndroidUpdater {
 public:
  bool isUpdateAvailable() const { return false; }
};

}  // namespace tarnek
