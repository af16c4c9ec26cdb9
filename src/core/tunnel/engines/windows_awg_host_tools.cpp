/*
 * Manages the AmneziaWG configuration file and queries its Windows service and adapter through
 * system tools. The file steps depend on order: createConfigFile makes an empty file,
 * restrictConfigFile narrows its access, and writeConfigFile fills that same file, so the text
 * need not be on disk before access is limited. Tool runs share one runner and time limit, and
 * exceptions from them become false, -1 or silence.
 */
#include "core/tunnel/engines/windows_awg_host_tools.h"

#include <QDir>
#include <QFile>

#include "core/storage/atomic_file.h"
#include "core/tunnel/engines/amneziawg_engine.h"
#include "core/tunnel/engines/windows_wireguard_host_tools.h"
#include "core/tunnel/tunnel_service_purge.h"

namespace tarnek {

namespace {

// Well-known security identifiers are used because the account names differ between Windows
// languages; the star tells icacls that an identifier follows.
const QString kAdministrators = QStringLiteral("*S-1-5-32-544");
const QString kSystem = QStringLiteral("*S-1-5-18");

Result<void> fileError(const QString& what, const QString& path) {
  return fail(QStringLiteral("AWG_ERROR"), QStringLiteral("%1: %2").arg(what, path));
}

std::optional<QString> environmentValue(const char* name) {
  if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
  return qEnvironmentVariable(name);
}

}  // namespace

QString amneziaWgConfigFolder(const std::optional<QString>& programData) {
  // An unset variable and a blank one both lead to the default root.
  const QString root = programData && !programData->trimmed().isEmpty() ? *programData : QStringLiteral("C:\\ProgramData");
  return root + QStringLiteral("\\TarnekVPN");
}

QString amneziaWgConfigFile(const std::optional<QString>& programData) {
  return amneziaWgConfigFolder(programData) + u'\\' + kAmneziaWgTunnelName + QStringLiteral(".conf");
}

WindowsAwgHostTools::Options WindowsAwgHostTools::standardOptions(PlatformPaths paths) {
  Options options;
  const QString sc = windowsSystemTool(paths, QStringLiteral("sc.exe"));
  // Cutting the fixed tail leaves the system root: "C:\Windows\System32\sc.exe" has 26 characters,
  // the tail 16, and the remaining 10 are "C:\Windows".
  options.systemRoot = sc.left(sc.size() - QStringLiteral("\\System32\\sc.exe").size());
  options.folder = amneziaWgConfigFolder(paths.environment ? paths.environment(QStringLiteral("ProgramData")) : std::nullopt);
  // The paths are captured by value because the function is called after standardOptions has
  // returned.
  options.purgeStaleService = [paths](std::shared_ptr<ProcessRunner> runner) -> QCoro::Task<void> {
    TunnelServicePurgeOptions purge;
    purge.isWindows = true;
    purge.runProcess = std::move(runner);
    purge.paths = paths;
    co_await purgeStaleAmneziaWgService(std::move(purge));
  };
  return options;
}

WindowsAwgHostTools::WindowsAwgHostTools(std::shared_ptr<ProcessRunner> runner, Options options)
    : runner_(std::move(runner)), options_(std::move(options)) {
  if (options_.folder.isEmpty()) {
    folder_ = amneziaWgConfigFolder(environmentValue("ProgramData"));
    file_ = amneziaWgConfigFile(environmentValue("ProgramData"));
  } else {
    folder_ = QDir::toNativeSeparators(options_.folder);
    // The separator follows the folder's own style, so "/tmp/a" yields a path with forward slashes
    // and "C:\a" one with backslashes.
    const QChar separator = folder_.contains(u'\\') ? u'\\' : u'/';
    file_ = folder_ + separator + kAmneziaWgTunnelName + QStringLiteral(".conf");
  }
}

QCoro::Task<ProcessResult> WindowsAwgHostTools::runTool(QString program, QStringList arguments) {
  ProcessRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.timeLimit = options_.toolTimeLimit;
  co_return co_await runner_->run(std::move(request));
}

Result<void> WindowsAwgHostTools::createConfigFile() {
  if (!QDir().mkpath(folder_)) return fileError(QStringLiteral("No se pudo crear la carpeta de configuración"), folder_);
  // A leftover file goes first, so the new one never keeps an earlier file's permissions.
  if (QFileInfo(file_).exists() || QFileInfo(file_).isSymLink()) QFile::remove(file_);
  QFile file(file_);
  // NewOnly makes the open fail if the name still exists after the removal above, so an existing
  // file is never reused.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return fileError(QStringLiteral("No se pudo crear el fichero de configuración"), file_);
  }
  if (!file.flush()) return fileError(QStringLiteral("No se pudo crear el fichero de configuración"), file_);
  return Success{};
}

QCoro::Task<bool> WindowsAwgHostTools::restrictConfigFile() {
  const auto alive = alive_;
  // In the arguments below, /inheritance:r drops inherited entries and /grant:r replaces earlier
  // grants for the named account. (OI)(CI) passes the folder's entry on to files and subfolders,
  // and F is full access.
  const QString icacls = windowsIcaclsPath(options_.systemRoot);
  // The folder owned by the administrators and closed to everyone but them and the system,
  // then the file itself; every step must succeed.
  const std::vector<QStringList> steps = {
      {folder_, QStringLiteral("/setowner"), kAdministrators},
      {folder_, QStringLiteral("/inheritance:r"), QStringLiteral("/grant:r"), kSystem + QStringLiteral(":(OI)(CI)F"),
       kAdministrators + QStringLiteral(":(OI)(CI)F")},
      {file_, QStringLiteral("/inheritance:r"), QStringLiteral("/grant:r"), kSystem + QStringLiteral(":F"),
       kAdministrators + QStringLiteral(":F")},
  };
  try {
    for (const QStringList& arguments : steps) {
      const ProcessResult r = co_await runTool(icacls, arguments);
      // The flag is tested before the next round because runTool reads members. Stopping at the
      // first failure can leave earlier steps applied, so false means the restriction is
      // incomplete.
      if (!*alive || !r.succeeded()) co_return false;
    }
    co_return true;
  } catch (...) {
    co_return false;
  }
}

Result<void> WindowsAwgHostTools::writeConfigFile(const QByteArray& text) {
  QFile file(file_);
  // ExistingOnly prevents a missing file from being created anew with inherited permissions, while
  // Truncate empties the file without replacing it. The flush hands Qt's buffer to the system
  // before syncToDisk, and a short write counts as failure.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly) ||
      file.write(text) != text.size() || !file.flush() || !syncToDisk(file)) {
    return fileError(QStringLiteral("No se pudo escribir el fichero de configuración"), file_);
  }
  return Success{};
}

void WindowsAwgHostTools::removeConfigFile() { QFile::remove(file_); }

QCoro::Task<bool> WindowsAwgHostTools::serviceRunning() {
  try {
    const QStringList arguments{QStringLiteral("query"), AmneziaWgEngine::serviceName()};
    const ProcessResult r = co_await runTool(windowsScPath(options_.systemRoot), arguments);
    // The output is upper-cased first, so the search does not depend on letter case. A failed
    // query counts as not running.
    co_return r.succeeded() && QString::fromLocal8Bit(r.standardOutput).toUpper().contains(QStringLiteral("RUNNING"));
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<std::pair<std::int64_t, std::int64_t>> WindowsAwgHostTools::readAdapterBytes() {
  try {
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-Command"),
                                WindowsWireGuardHostTools::adapterStatisticsScript(kAmneziaWgTunnelName)};
    const ProcessResult r = co_await runTool(windowsPowerShellPath(options_.systemRoot), arguments);
    // The pair -1, -1 marks an unreadable adapter, which keeps it distinct from real counters of
    // 0.
    if (!r.succeeded()) co_return std::pair<std::int64_t, std::int64_t>{-1, -1};
    co_return adapterBytesFrom(nonBlankOutputPieces(r.standardOutput));
  } catch (...) {
    co_return std::pair<std::int64_t, std::int64_t>{-1, -1};
  }
}

QCoro::Task<void> WindowsAwgHostTools::purgeStaleService(std::shared_ptr<ProcessRunner> runner) {
  // The purge is optional: without a function set in the options this does nothing.
  if (!options_.purgeStaleService) co_return;
  // Purging is best effort, so an exception ends here and the caller simply continues.
  try {
    co_await options_.purgeStaleService(std::move(runner));
  } catch (...) {
  }
}

}  // namespace tarnek
