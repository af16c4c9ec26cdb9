/*
 * Runs Windows command-line tools for the WireGuard engine and turns their output into a
 * configuration path, a restricted file and byte counters. The tool calls made here go through
 * `runTool`, which gives them one shared time limit. The overriding coroutines catch exceptions
 * and answer with an empty optional or nothing at all, so a failing tool does not break a
 * connection attempt. The adapter name is kept between counter reads: the first read looks it up,
 * later ones reuse it, and a failed statistics call drops it.
 */
#include "core/tunnel/engines/windows_wireguard_host_tools.h"

#include <QRegularExpression>

#include "core/tunnel/tunnel_service_purge.h"
#include "core/tunnel/wg_config_sweep.h"

namespace tarnek {

namespace {
// Group 1 is the text between the quotes, so a path with spaces stays whole: config-file="C:\a
// b\wg0.conf" yields C:\a b\wg0.conf.
const QRegularExpression& configFilePattern() {
  static const QRegularExpression pattern(QStringLiteral("config-file=\"([^\"]+)\""));
  return pattern;
}
const QRegularExpression& lineBreakRun() {
  static const QRegularExpression pattern(QStringLiteral("[\r\n]+"));
  return pattern;
}
}  // namespace

QStringList nonBlankOutputPieces(const QByteArray& output) {
  QStringList pieces;
  // A trailing line break leaves an empty last piece: "12\r\n34\r\n" splits into "12", "34" and
  // "", and the last is dropped. Kept pieces are not trimmed.
  for (const QString& piece : QString::fromLocal8Bit(output).split(lineBreakRun())) {
    if (!piece.trimmed().isEmpty()) pieces << piece;
  }
  return pieces;
}

QString powerShellQuoted(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    out += c;
    if (u == u'\'' || (u >= 0x2018 && u <= 0x201B)) out += c;
  }
  return out;
}

WindowsWireGuardHostTools::Options WindowsWireGuardHostTools::standardOptions(std::shared_ptr<ProcessRunner> runner,
                                                                               PlatformPaths paths) {
  Options options;
  const QString sc = windowsSystemTool(paths, QStringLiteral("sc.exe"));
  // Cutting the 16 characters of the suffix from "C:\Windows\System32\sc.exe" leaves "C:\Windows".
  // This relies on `windowsSystemTool` returning a path with exactly that ending.
  options.systemRoot = sc.left(sc.size() - QStringLiteral("\\System32\\sc.exe").size());
  // The runner is held here, not borrowed: a purge may outlive the tools that started it.
  options.purgeStaleService = [runner, paths](ProcessRunner&) -> QCoro::Task<void> {
    // A lambda's captures live in the lambda, not in the coroutine frame, so they are copied into
    // `purge` before the await and not read after it.
    TunnelServicePurgeOptions purge;
    purge.isWindows = true;
    purge.runProcess = runner;
    purge.paths = paths;
    co_await purgeStaleWireGuardService(std::move(purge));
  };
  options.cleanLeftoverConfigs = [paths](std::optional<QString> keep) -> QCoro::Task<void> {
    WgConfigSweep(paths, u'\\').cleanLeftoverConfigs(keep);
    // The sweep itself is synchronous; this statement makes the lambda a coroutine, which its task
    // return type needs.
    co_return;
  };
  return options;
}

WindowsWireGuardHostTools::WindowsWireGuardHostTools(std::shared_ptr<ProcessRunner> runner, Options options)
    : runner_(std::move(runner)), options_(std::move(options)) {}

QString windowsSystemToolPath(const QString& systemRoot, const QString& relative) {
  return systemRoot + QStringLiteral("\\System32\\") + relative;
}

QString WindowsWireGuardHostTools::scPath() const { return windowsScPath(options_.systemRoot); }
QString WindowsWireGuardHostTools::icaclsPath() const { return windowsIcaclsPath(options_.systemRoot); }
QString WindowsWireGuardHostTools::powerShellPath() const { return windowsPowerShellPath(options_.systemRoot); }

// Sorting by ifIndex makes the choice repeatable when several adapters match. With no match the
// script prints nothing, which `readAdapterCounters` takes as no adapter.
QString WindowsWireGuardHostTools::adapterLookupScript() {
  return QStringLiteral(
      "$a = Get-NetAdapter | Where-Object { ($_.Name -like 'wg_*' -or $_.InterfaceDescription -like 'WireGuard*') "
      "-and $_.Status -eq 'Up' } | Sort-Object -Property ifIndex | Select-Object -First 1; "
      "if ($a) { Write-Output $a.Name }");
}

// Received bytes are printed before sent bytes, the order in which the engine reads them by index.
// `-ErrorAction Stop` ends the script at a missing adapter instead of letting it go on to print.
QString WindowsWireGuardHostTools::adapterStatisticsScript(const QString& adapterName) {
  return QStringLiteral("$s = Get-NetAdapterStatistics -Name '") + powerShellQuoted(adapterName) +
         QStringLiteral("' -ErrorAction Stop; Write-Output $s.ReceivedBytes; Write-Output $s.SentBytes");
}

QCoro::Task<ProcessResult> WindowsWireGuardHostTools::runTool(QString program, QStringList arguments) {
  ProcessRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.timeLimit = options_.toolTimeLimit;
  co_return co_await runner_->run(std::move(request));
}

QCoro::Task<std::optional<QString>> WindowsWireGuardHostTools::activeConfigPath() {
  try {
    const QStringList arguments{QString::fromLatin1("qc"), QString::fromLatin1("wg0")};
    const ProcessResult r = co_await runTool(scPath(), arguments);
    // The exit code is not consulted: output without a config-file entry gives the same empty
    // answer.
    if (!r.started) co_return std::nullopt;
    const auto match = configFilePattern().match(QString::fromLocal8Bit(r.standardOutput));
    if (!match.hasMatch()) co_return std::nullopt;
    co_return match.captured(1);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<void> WindowsWireGuardHostTools::hardenConfig(QString path) {
  try {
    // Inherited entries are removed, then System and Administrators get full control. They are
    // named by SID because the account names differ between Windows languages.
    const QStringList arguments{path, QString::fromLatin1("/inheritance:r"), QString::fromLatin1("/grant:r"),
                                QString::fromLatin1("*S-1-5-18:F"), QString::fromLatin1("*S-1-5-32-544:F")};
    co_await runTool(icaclsPath(), arguments);
  } catch (...) {
  }
}

QCoro::Task<std::optional<QStringList>> WindowsWireGuardHostTools::readAdapterCounters() {
  // The destructor clears this shared flag. The local copy outlives the object, so it can be
  // tested after each await before `adapterName_` is touched.
  const auto alive = alive_;
  try {
    if (!adapterName_) {
      const QStringList lookupArguments{QString::fromLatin1("-NoProfile"), QString::fromLatin1("-Command"),
                                        adapterLookupScript()};
      const ProcessResult lookup = co_await runTool(powerShellPath(), lookupArguments);
      if (!*alive) co_return std::nullopt;
      const QString name = QString::fromLocal8Bit(lookup.standardOutput).trimmed();
      if (!lookup.succeeded() || name.isEmpty()) co_return std::nullopt;
      adapterName_ = name;
    }
    const QStringList statsArguments{QString::fromLatin1("-NoProfile"), QString::fromLatin1("-Command"),
                                     adapterStatisticsScript(*adapterName_)};
    const ProcessResult stats = co_await runTool(powerShellPath(), statsArguments);
    if (!*alive) co_return std::nullopt;
    if (!stats.succeeded()) {
      // The adapter may be gone or renamed, so the next read starts with a fresh lookup. Output
      // that is merely too short keeps the name.
      adapterName_.reset();
      co_return std::nullopt;
    }
    const QStringList pieces = nonBlankOutputPieces(stats.standardOutput);
    if (pieces.size() < 2) co_return std::nullopt;
    co_return pieces;
  } catch (...) {
    if (*alive) adapterName_.reset();
    co_return std::nullopt;
  }
}

QCoro::Task<void> WindowsWireGuardHostTools::cleanLeftoverConfigs(std::optional<QString> keep) {
  if (!options_.cleanLeftoverConfigs) co_return;
  try {
    co_await options_.cleanLeftoverConfigs(std::move(keep));
  } catch (...) {
  }
}

QCoro::Task<void> WindowsWireGuardHostTools::purgeStaleService() {
  if (!options_.purgeStaleService) co_return;
  try {
    co_await options_.purgeStaleService(*runner_);
  } catch (...) {
  }
}

}  // namespace tarnek
