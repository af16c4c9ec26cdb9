#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/scheduler.h"
#include "core/platform/process_runner.h"
#include "core/tunnel/engines/awg_host_tools.h"
#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

// AmneziaWG through its external program: writes a restricted configuration file, has the
// program install it as the tunnel service "AmneziaWGTunnel$tarnekawg", waits for the service
// and for return traffic, then watches the service and the adapter's counters on a 2 s tick.
class AmneziaWgEngine final : public TunnelEngine {
 public:
  // Finds the program; nothing when it is not there.
  using BinaryResolver = std::function<QCoro::Task<std::optional<QString>>()>;

  struct Options {
    Scheduler* scheduler = &Scheduler::system();
    // Connectivity probe through the tunnel: true on any complete HTTP response
    // (empty: the public connectivity check).
    std::function<QCoro::Task<bool>()> probe;
    // Empty: AmneziaWgBinaryResolver (TARNEK_AWG_BIN first).
    BinaryResolver resolveBinary;
    // Runs the program and the host's tools (empty: QProcess).
    std::shared_ptr<ProcessRunner> runner;
    Millis returnTrafficWait{8000};
    Millis serviceWait{5000};
    Millis pollGap{500};
    Millis tickInterval{2000};
    Millis programTimeLimit{30000};
  };

  AmneziaWgEngine(std::shared_ptr<AwgHostTools> host, Options options);
  ~AmneziaWgEngine() override;

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override;

  // "AmneziaWGTunnel$tarnekawg".
  static QString serviceName();
  static QString failureMessage(const QString& code);
  // The program's text as shown in AWG_INSTALL_FAILED: the private key replaced, the last 2,000
  // characters kept.
  static QString installFailureText(const ProcessResult& run, const QString& privateKey);

 private:
  void setStatus(TunnelStatus status);
  Result<void> failWith(const QString& code, const QString& message = {});
  QCoro::Task<ProcessResult> runProgram(QStringList arguments);
  QCoro::Task<Result<void>> writeConfig(const TunnelConfig& config);
  QCoro::Task<void> uninstallService();
  QCoro::Task<void> cleanup();
  QCoro::Task<bool> awaitServiceRunning(std::uint64_t attempt);
  QCoro::Task<bool> awaitReturnTraffic(std::uint64_t attempt);
  QCoro::Task<std::int64_t> readRx();
  QCoro::Task<bool> runProbe();
  void startStatsTicker();
  void stopStatsTicker();
  QCoro::Task<void> tick();

  std::shared_ptr<AwgHostTools> host_;
  Options options_;
  EngineLifetime life_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  std::optional<QString> binary_;
  bool configWritten_ = false;
  bool lastAttemptIsDisconnect_ = false;
  bool disposed_ = false;
  TimerHandle tickTimer_;
  std::optional<Millis> connectedAt_;
  std::int64_t receivedBytes_ = 0;
  std::int64_t sentBytes_ = 0;
  int tickCount_ = 0;
  bool tickBusy_ = false;
  std::uint64_t tickerGeneration_ = 0;
  ConsecutiveDownDetector downDetector_{2};
};

}  // namespace tarnek
