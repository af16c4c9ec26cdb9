#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/scheduler.h"
#include "core/tunnel/engines/wireguard_tunnel_plugin.h"
#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

// Stage name of the plug-in to a status: the first matching rule decides.
TunnelStatus mapWireGuardStage(const QString& stage);
// An error text that names a refused permission.
bool isPermissionDeniedText(const QString& text);

// Plain WireGuard through the tunnel plug-in: follows its stage reports, proves the tunnel
// usable before reporting success, and reads the adapter's counters on its own 1 s tick.
class WireGuardPluginEngine final : public TunnelEngine {
 public:
  struct Options {
    Scheduler* scheduler = &Scheduler::system();
    // Connectivity probe through the tunnel: true on any complete HTTP response.
    std::function<QCoro::Task<bool>()> probe;
    QString applicationId = QStringLiteral("com.tarnekvpn.client");
    Millis tickInterval{1000};
    Millis stageWait{8000};
    Millis usableWindow{6000};
    Millis usableRetry{700};
  };

  WireGuardPluginEngine(std::shared_ptr<WireGuardTunnelPlugin> plugin, std::shared_ptr<WireGuardHostTools> host,
                        Options options);
  ~WireGuardPluginEngine() override;

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
  QCoro::Task<void> ensurePermission() override;
  void dispose() override;

  // Takes the plug-in's current stage when it differs from the status (window resumed).
  QCoro::Task<void> refreshStatus();

  static QString handshakeTimeoutMessage();
  static QString permissionDeniedMessage();

 private:
  struct StageWait;

  void setStatus(TunnelStatus status);
  void onStage(const QString& stage);
  void startStatsTicker();
  void stopStatsTicker();
  QCoro::Task<void> tick();
  QCoro::Task<void> readAdapterBytes();
  QCoro::Task<void> checkTunnelAlive();
  QCoro::Task<bool> verifyTunnelUsable(std::uint64_t attempt);
  QCoro::Task<void> hardenActiveConfig();
  QCoro::Task<void> tearDown();
  Result<void> failWith(const QString& errorText);

  std::shared_ptr<WireGuardTunnelPlugin> plugin_;
  std::shared_ptr<WireGuardHostTools> host_;
  Options options_;
  EngineLifetime life_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  Subscription stageSubscription_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  bool initialized_ = false;
  bool disposed_ = false;
  TimerHandle tickTimer_;
  std::optional<Millis> connectedAt_;
  std::int64_t receivedBytes_ = 0;
  std::int64_t sentBytes_ = 0;
  int tickCount_ = 0;
  ConsecutiveDownDetector downDetector_{2};
};

}  // namespace tarnek
