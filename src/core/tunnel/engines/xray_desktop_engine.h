#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/engines/tun_router.h"
#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

class ProcessReaper;
class SystemProxy;

// What the desktop Xray engine reaches outside itself. Every field is replaceable; an empty one
// takes the default named on its line.
struct XrayDesktopEngineDeps {
  Scheduler* scheduler = &Scheduler::system();
  // Finds the xray program: its full path, none when it is not installed. Empty: none.
  std::function<QCoro::Task<std::optional<QString>>()> resolveProgram;
  // Starts the sidecar. Empty: QtProcessStarter.
  std::shared_ptr<ProcessStarter> starter;
  // Runs the configuration test and the statistics query. Empty: QtProcessRunner.
  std::shared_ptr<ProcessRunner> runner;
  // Points the per-user system proxy at host:port and switches it on; true when it is on.
  // Empty: the proxy is unavailable (false).
  std::function<QCoro::Task<bool>(QString host, int port)> proxyOn;
  // Switches the per-user system proxy off. Empty: nothing.
  std::function<QCoro::Task<void>()> proxyOff;
  // Ties a process to the client's life; true when it is. Empty: not tied.
  std::function<bool(qint64 pid)> bindToAppLife;
  // Records the running sidecar (pid, program) so an orphan can be found at the next start,
  // and forgets it again. Empty: no record.
  std::function<QCoro::Task<void>(qint64 pid, QString program)> recordSidecar;
  std::function<QCoro::Task<void>()> forgetSidecar;
  // True when 127.0.0.1:port accepts a TCP connection within `limit` and the listener belongs
  // to process `pid`. Empty: sidecarListens.
  std::function<QCoro::Task<bool>(quint16 port, qint64 pid, Millis limit)> portCheck;
  // Makes the tunnel cover all traffic. Empty: MissingTunRouter (systemDeps: DesktopTunRouter).
  std::shared_ptr<TunRouter> tunRouter;
  // Parent of the configuration's private folder. Empty: the system temporary folder.
  std::function<QString()> temporaryFolder;
  // The client's private runtime folder, home of the diagnostic log. Empty: no log.
  std::function<QString()> logFolder;
};

// Outcome of the configuration test: valid (no text) or the reason it was rejected.
std::optional<QString> readConfigTest(const ProcessResult& run);
// Running totals from `api statsquery` output (downlink, uplink); the API inbound's own
// counters are left out. Anything unreadable counts as 0.
std::pair<std::int64_t, std::int64_t> readStatsQuery(const ProcessResult& run);

// Xray over VLESS/WebSocket/TLS on the desktop: an xray sidecar with local SOCKS 10808, HTTP
// 10809 and API 10810, made a full tunnel by the TUN router or, when that fails, reached through
// the per-user system proxy. Statistics every 2 s.
class XrayDesktopEngine final : public TunnelEngine {
 public:
  struct Options {
    Millis portWait{8000};
    Millis portConnectLimit{400};
    Millis portRetry{250};
    Millis testLimit{10000};
    Millis statsLimit{5000};
    Millis stopWait{3000};
    Millis pollInterval{2000};
  };

  static constexpr quint16 kSocksPort = 10808;
  static constexpr int kHttpPort = 10809;
  static constexpr int kApiPort = 10810;
  static constexpr int kMaxOutputLines = 200;
  static constexpr int kFailureLines = 15;

  // The real collaborators: XrayBinaryResolver, DesktopTunRouter, the system proxy and the
  // process reaper given (null: one of each made for this engine), the client's private runtime
  // folder for the log.
  static XrayDesktopEngineDeps systemDeps(std::shared_ptr<SystemProxy> proxy = nullptr,
                                          std::shared_ptr<ProcessReaper> reaper = nullptr);

  explicit XrayDesktopEngine(XrayDesktopEngineDeps deps);
  XrayDesktopEngine(XrayDesktopEngineDeps deps, Options options);
  ~XrayDesktopEngine() override;

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override;

  // full only while the TUN router is up for the current connection.
  TunnelCoverage coverage() const { return coverage_; }
  // The coverage of any engine: this engine's own, full for every other kind.
  static TunnelCoverage coverageOf(const TunnelEngine& engine);
  // The sidecar's collected output lines (at most 200).
  const QStringList& outputLines() const { return outputLines_; }
  // The configuration file of the current connection; empty when none.
  QString configFile() const { return configFile_; }

  static QString configMissingMessage();
  static QString binaryMissingMessage();
  static QString invalidConfigMessage();
  static QString startFailedMessage();

 private:
  struct Attempt;

  void setStatus(TunnelStatus status);
  bool holdsAnything() const;
  Result<QString> writeTempConfig(const TunnelConfig& config);
  QCoro::Task<std::optional<QString>> testConfig(QString program, QString file);
  QCoro::Task<bool> waitForPort(std::shared_ptr<RunningProcess> process);
  void captureProcessOutput(const std::shared_ptr<RunningProcess>& process);
  QString flushDiagLog();
  void startPoll();
  QCoro::Task<void> pollOnce();
  // None when the query was ended by a stop.
  QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>> queryStats();
  // Ends the statistics queries in flight; later ones run again.
  void endStatsQueries();
  QCoro::Task<void> stopProcess(std::shared_ptr<RunningProcess> process);
  QCoro::Task<void> cleanup();
  QCoro::Task<void> undo(Attempt& attempt);
  void removeConfigFile();
  Result<void> failWith(Result<void> failure);

  XrayDesktopEngineDeps deps_;
  Options options_;
  EngineLifetime life_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  TunnelCoverage coverage_ = TunnelCoverage::systemProxyOnly;
  bool tunActive_ = false;
  int tunBringUps_ = 0;  // bring-ups running now
  bool proxySet_ = false;
  bool recorded_ = false;
  std::shared_ptr<RunningProcess> sidecar_;
  Subscription outputSubscription_;
  QString configFile_;
  QString program_;
  std::optional<Millis> connectedAt_;
  TimerHandle pollTimer_;
  std::shared_ptr<RunCancel> statsQueries_ = std::make_shared<RunCancel>();
  QStringList outputLines_;
  // The connect attempt whose sidecar, file, routes and proxy are held now.
  std::uint64_t heldBy_ = 0;
};

}  // namespace tarnek
