#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/platform/platform_paths.h"
#include "core/tunnel/engines/awg_host_tools.h"

namespace tarnek {

// `programData`\TarnekVPN; "C:\ProgramData" stands in for an unset or blank `programData`.
QString amneziaWgConfigFolder(const std::optional<QString>& programData);
// The configuration file in that folder: "tarnekawg.conf".
QString amneziaWgConfigFile(const std::optional<QString>& programData);

// The AmneziaWG engine's host on Windows: the file under ProgramData restricted with `icacls`,
// the service through `sc query`, the counters through `powershell`. Tools run by absolute
// System32 path through the runner.
class WindowsAwgHostTools final : public AwgHostTools {
 public:
  struct Options {
    QString systemRoot = QStringLiteral("C:\\Windows");
    // The configuration folder; empty: from the ProgramData variable.
    QString folder;
    Millis toolTimeLimit{10000};
    // Removes the tunnel service left by an earlier run; nothing when empty.
    std::function<QCoro::Task<void>(std::shared_ptr<ProcessRunner>)> purgeStaleService;
  };

  // SystemRoot and the ProgramData folder from `paths`, and the purge of a stale
  // "AmneziaWGTunnel$tarnekawg" service.
  static Options standardOptions(PlatformPaths paths);

  WindowsAwgHostTools(std::shared_ptr<ProcessRunner> runner, Options options);
  ~WindowsAwgHostTools() override { *alive_ = false; }

  QString configPath() const override { return file_; }
  QString configFolder() const { return folder_; }
  Result<void> createConfigFile() override;
  QCoro::Task<bool> restrictConfigFile() override;
  Result<void> writeConfigFile(const QByteArray& text) override;
  void removeConfigFile() override;
  QCoro::Task<bool> serviceRunning() override;
  QCoro::Task<std::pair<std::int64_t, std::int64_t>> readAdapterBytes() override;
  QCoro::Task<void> purgeStaleService(std::shared_ptr<ProcessRunner> runner) override;

 private:
  QCoro::Task<ProcessResult> runTool(QString program, QStringList arguments);

  std::shared_ptr<ProcessRunner> runner_;
  Options options_;
  QString folder_;
  QString file_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
