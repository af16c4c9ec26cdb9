#pragma once

#include <memory>

#include "core/platform/process_runner.h"
#include "core/tunnel/engines/linux_tunnel_host.h"
#include "core/tunnel/engines/wireguard_tunnel_plugin.h"

namespace tarnek {

// The newest handshake time (seconds since the epoch) in `wg show <if> latest-handshakes`
// output: one "<peer key>\t<seconds>" line per peer; 0 when no peer has shaken hands.
qint64 latestHandshakeIn(const QByteArray& wgShowOutput);

// The WireGuard plug-in on Linux: `wg-quick up/down` (wireguard-go when the kernel has no
// WireGuard), stage from `wg show`. Runs only inside a network namespace other than the initial
// one. The configuration is written 0600 into a 0700 folder of ours. The DNS line is left out:
// resolver settings are not scoped to a network namespace.
class LinuxWgQuickPlugin final : public WireGuardTunnelPlugin {
 public:
  struct Options {
    Scheduler* scheduler = &Scheduler::system();
    std::shared_ptr<ProcessRunner> runner;
    QString configRoot = QStringLiteral("/run/tarnekvpn");
    QString wgQuick = QStringLiteral("wg-quick");
    QString wg = QStringLiteral("wg");
    QString selfNamespace = QStringLiteral("/proc/self/ns/net");
    QString initialNamespace = QStringLiteral("/proc/1/ns/net");
    QString namedNamespaces = QStringLiteral("/run/netns");
    // The interface's name in place of the one `initialize` is given; empty keeps that one.
    QString interfaceName;
    Millis toolTimeLimit{20000};
    Millis handshakePoll{100};
    std::chrono::seconds handshakeFreshness{180};
  };

  // nullptr, with the reason, when the plug-in cannot run here.
  static std::shared_ptr<LinuxWgQuickPlugin> create(Options options, QString* whyNot = nullptr);
  ~LinuxWgQuickPlugin() override;

  QCoro::Task<Result<void>> initialize(QString localizedDescription, QString win32ServiceName) override;
  QCoro::Task<Result<void>> start(StartRequest request) override;
  QCoro::Task<Result<void>> stop() override;
  QCoro::Task<Result<QString>> stage() override;
  QCoro::Task<Result<bool>> requestPermission() override;
  Broadcast<QString>& stageReports() override { return stageReports_; }

  QString interfaceName() const { return interface_; }
  QString configPath() const;
  bool interfaceExists() const;

 private:
  explicit LinuxWgQuickPlugin(Options options, QString folder);
  QCoro::Task<ProcessResult> runTool(QString program, QStringList arguments);
  QCoro::Task<std::optional<qint64>> latestHandshake();
  void report(const QString& stage);
  void startHandshakeWatch();
  void pollHandshake();
  Result<void> writeConfig(const QString& text);

  Options options_;
  QString folder_;
  QString interface_ = QStringLiteral("wg0");
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Broadcast<QString> stageReports_;
  TimerHandle handshakeWatch_;
  bool watchBusy_ = false;
};

// Host tools on Linux: counters from /sys/class/net/<interface>/statistics, the configuration
// file kept owner-only; nothing to sweep or purge (the plug-in removes its own file).
class LinuxWireGuardHostTools final : public WireGuardHostTools {
 public:
  explicit LinuxWireGuardHostTools(std::shared_ptr<LinuxWgQuickPlugin> plugin,
                                   QString sysClassNet = QStringLiteral("/sys/class/net"))
      : plugin_(std::move(plugin)), sysClassNet_(std::move(sysClassNet)) {}

  QCoro::Task<std::optional<QString>> activeConfigPath() override;
  QCoro::Task<void> hardenConfig(QString path) override;
  QCoro::Task<std::optional<QStringList>> readAdapterCounters() override;
  void forgetAdapter() override {}
  QCoro::Task<void> cleanLeftoverConfigs(std::optional<QString>) override { co_return; }
  QCoro::Task<void> purgeStaleService() override { co_return; }

 private:
  std::shared_ptr<LinuxWgQuickPlugin> plugin_;
  QString sysClassNet_;
};

}  // namespace tarnek
