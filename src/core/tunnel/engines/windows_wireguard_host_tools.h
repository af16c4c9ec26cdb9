#pragma once

#include <functional>
#include <memory>

#include "core/platform/platform_paths.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/engines/wireguard_tunnel_plugin.h"

namespace tarnek {

// PowerShell single-quoted string body: every quote PowerShell honours (' and U+2018-U+201B)
// doubled, so the text cannot end the string.
QString powerShellQuoted(const QString& text);

// A tool's output split at every run of carriage returns and line feeds, blank pieces dropped.
QStringList nonBlankOutputPieces(const QByteArray& output);

// A system tool by its absolute path: `systemRoot`\System32\`relative`.
QString windowsSystemToolPath(const QString& systemRoot, const QString& relative);
inline QString windowsScPath(const QString& systemRoot) { return windowsSystemToolPath(systemRoot, QStringLiteral("sc.exe")); }
inline QString windowsIcaclsPath(const QString& systemRoot) {
  return windowsSystemToolPath(systemRoot, QStringLiteral("icacls.exe"));
}
inline QString windowsPowerShellPath(const QString& systemRoot) {
  return windowsSystemToolPath(systemRoot, QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe"));
}

// The engine's host tools on Windows: `sc qc wg0` for the configuration path, `icacls` to
// harden it, `powershell` for the adapter counters. Tools run by absolute System32 path.
class WindowsWireGuardHostTools final : public WireGuardHostTools {
 public:
  struct Options {
    QString systemRoot = QStringLiteral("C:\\Windows");
    Millis toolTimeLimit{10000};
    // Removal of services and files left by an earlier run; nothing by default.
    std::function<QCoro::Task<void>(ProcessRunner&)> purgeStaleService;
    std::function<QCoro::Task<void>(std::optional<QString>)> cleanLeftoverConfigs;
  };

  // SystemRoot from `paths`, the stale-service purge ("wg0", "WireGuardTunnel$wg0") through
  // `runner` and the sweep of leftover wg_*.conf files.
  static Options standardOptions(std::shared_ptr<ProcessRunner> runner, PlatformPaths paths);

  WindowsWireGuardHostTools(std::shared_ptr<ProcessRunner> runner, Options options);
  ~WindowsWireGuardHostTools() override { *alive_ = false; }

  QCoro::Task<std::optional<QString>> activeConfigPath() override;
  QCoro::Task<void> hardenConfig(QString path) override;
  QCoro::Task<std::optional<QStringList>> readAdapterCounters() override;
  void forgetAdapter() override { adapterName_.reset(); }
  QCoro::Task<void> cleanLeftoverConfigs(std::optional<QString> keep) override;
  QCoro::Task<void> purgeStaleService() override;

  QString scPath() const;
  QString icaclsPath() const;
  QString powerShellPath() const;
  static QString adapterLookupScript();
  static QString adapterStatisticsScript(const QString& adapterName);
  const std::optional<QString>& adapterName() const { return adapterName_; }

 private:
  QCoro::Task<ProcessResult> runTool(QString program, QStringList arguments);

  std::shared_ptr<ProcessRunner> runner_;
  Options options_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<QString> adapterName_;
};

}  // namespace tarnek
