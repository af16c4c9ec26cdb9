#pragma once

#include <functional>
#include <memory>

#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/tunnel/tunnel_engine.h"
#include "core/tunnel/xray_config.h"

namespace tarnek {

// Method channel to a native Xray service, named "<application id>/xray". An answer of
// nothing is an empty optional; a Failure stands for the channel raising.
class NativeXrayChannel {
 public:
  virtual ~NativeXrayChannel() = default;
  virtual QCoro::Task<Result<std::optional<json::Json>>> invoke(QString method, json::Json arguments) = 0;
};

// No native Xray service on this platform: every call fails.
class UnavailableXrayChannel final : public NativeXrayChannel {
 public:
  QCoro::Task<Result<std::optional<json::Json>>> invoke(QString method, json::Json arguments) override;
};

// Builds the Xray client configuration (no local HTTP or API port).
using XrayClientConfigBuilder =
    std::function<json::Json(QString serverAddress, int serverPort, QString sni, QString uuid, QString path)>;

// Xray over the native channel: start, stop, and a 2 s statistics poll.
class XrayTunnelEngine final : public TunnelEngine {
 public:
  struct Options {
    Scheduler* scheduler = &Scheduler::system();
    // Default: the client configuration without local HTTP or API port.
    XrayClientConfigBuilder buildClientConfig = [](QString serverAddress, int serverPort, QString sni, QString uuid,
                                                   QString path) {
      return XrayConfigBuilder::buildClientConfig(serverAddress, serverPort, sni, uuid, path);
    };
    Millis pollInterval{2000};
  };

  XrayTunnelEngine(std::shared_ptr<NativeXrayChannel> channel, Options options);
  ~XrayTunnelEngine() override = default;

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override;

  static constexpr int kSocksPort = 10808;
  static QString channelName(const QString& applicationId) { return applicationId + QStringLiteral("/xray"); }

 private:
  void updateStatus(TunnelStatus status);
  void startPoll();
  QCoro::Task<void> poll();

  std::shared_ptr<NativeXrayChannel> channel_;
  Options options_;
  EngineLifetime life_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  TimerHandle pollTimer_;
};

}  // namespace tarnek
