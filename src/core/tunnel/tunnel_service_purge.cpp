/*
 * Removes leftover Windows tunnel services by running sc.exe, but only those whose command line
 * names a configuration file in the client's own folder. For each fixed service name, query tells
 * whether it is installed, qc yields the command line for the ownership test, and stop and delete
 * follow. The public functions answer true when at least one service went through that last step.
 */
#include "core/tunnel/tunnel_service_purge.h"

#include <QRegularExpression>

#include "core/utils/logger.h"

namespace tarnek {

namespace {

// Waited once after the whole list, and only if some service was purged.
constexpr Millis kSettleWait{700};

// Brings both sides of the ownership test to one form, since Windows paths ignore case and may be
// written with either slash.
QString normalised(QString path) { return path.trimmed().replace(u'\\', u'/').toLower(); }

class PurgeRun {
 public:
  explicit PurgeRun(TunnelServicePurgeOptions options) : options_(std::move(options)) {
    if (!options_.runProcess) options_.runProcess = std::make_shared<QtProcessRunner>();
    sc_ = windowsSystemTool(options_.paths, QStringLiteral("sc.exe"));
  }

  // The strings are taken by value so that the coroutine keeps its own copies while it is
  // suspended.
  QCoro::Task<ProcessResult> sc(QString verb, QString name) {
    ProcessRequest request;
    request.program = sc_;
    request.arguments = QStringList{std::move(verb), std::move(name)};
    request.timeLimit = options_.toolTimeLimit;
    co_return co_await options_.runProcess->run(std::move(request));
  }

  // Installed and ours: stopped and deleted.
  QCoro::Task<bool> purge(QString name) {
    // A failed query is taken to mean that the service is not installed, and nothing more is done.
    const ProcessResult query = co_await sc(QStringLiteral("query"), name);
    if (!query.succeeded()) co_return false;
    const ProcessResult config = co_await sc(QStringLiteral("qc"), name);
    if (!config.succeeded() ||
        !serviceUsesConfigIn(QString::fromLocal8Bit(config.standardOutput), clientConfigFolder(options_.paths))) {
      Logger::info(QStringLiteral("Tunnel service %1 is not the client's own; left installed").arg(name));
      co_return false;
    }
    // Stop comes first because Windows only marks a running service for deletion and keeps it
    // until it ends. Neither result is examined, so a stop that fails on an idle service does not
    // prevent the delete.
    co_await sc(QStringLiteral("stop"), name);
    co_await sc(QStringLiteral("delete"), name);
    co_return true;
  }

  Scheduler& scheduler() { return options_.scheduler ? *options_.scheduler : Scheduler::system(); }

 private:
  TunnelServicePurgeOptions options_;
  QString sc_;
};

QCoro::Task<bool> purgeServices(QStringList names, TunnelServicePurgeOptions options) {
  // An unset isWindows lets the run go ahead; only an explicit false ends it here.
  if (options.isWindows.has_value() && !*options.isWindows) co_return false;
  PurgeRun run(std::move(options));
  bool removed = false;
  for (const QString& name : names) {
    // Caught for each name, so trouble with one service does not keep the others from being
    // handled.
    try {
      if (co_await run.purge(name)) removed = true;
    } catch (...) {
      Logger::warning(QStringLiteral("Purge of tunnel service %1 failed").arg(name));
    }
  }
  if (removed) co_await run.scheduler().sleep(kSettleWait);
  co_return removed;
}

}  // namespace

QString clientConfigFolder(const PlatformPaths& paths) {
  QString root = paths.programData ? paths.programData().trimmed() : QString();
  while (root.endsWith(u'\\') || root.endsWith(u'/')) root.chop(1);
  // Without a root the answer is empty, which serviceUsesConfigIn rejects, so no service is
  // deleted when the folder is unknown.
  if (root.isEmpty()) return {};
  return root + QStringLiteral("\\TarnekVPN");
}

bool serviceUsesConfigIn(const QString& scQcOutput, const QString& folder) {
  // Multiline mode lets the pattern find its line anywhere in the qc output. With no such line the
  // capture is empty and the answer below is false.
  static const QRegularExpression binaryPath(QStringLiteral("^\\s*BINARY_PATH_NAME\\s*:\\s*(.*?)\\s*$"),
                                             QRegularExpression::MultilineOption);
  const QString root = normalised(folder);
  if (root.isEmpty()) return false;
  const QString line = normalised(binaryPath.match(scQcOutput).captured(1));
  if (line.isEmpty()) return false;
  // The folder at a token start (line start, space, quote or "="), then one file name.
  const QRegularExpression inFolder(QStringLiteral("(?:^|[\\s\"'=])") + QRegularExpression::escape(root) +
                                    QStringLiteral("/[^/\"'\\s]+\\.conf(?:[\"'\\s]|$)"));
  // For a folder c:/data/app, the token c:/data/app/wg0.conf matches, but c:/data/app/old/wg0.conf
  // and c:/data/app2/wg0.conf do not.
  return inFolder.match(line).hasMatch();
}

QCoro::Task<bool> purgeStaleWireGuardService(TunnelServicePurgeOptions options) {
  return purgeServices({QStringLiteral("wg0"), QStringLiteral("WireGuardTunnel$wg0")}, std::move(options));
}

QCoro::Task<bool> purgeStaleAmneziaWgService(TunnelServicePurgeOptions options) {
  return purgeServices({QStringLiteral("AmneziaWGTunnel$tarnekawg")}, std::move(options));
}

}  // namespace tarnek
