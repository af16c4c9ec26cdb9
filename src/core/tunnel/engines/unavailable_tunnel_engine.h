#pragma once

#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

// Stands in for a WireGuard engine that cannot be built in a production build: every connect
// goes connecting -> failed with TUNNEL_CONNECT_FAILED; no tunnel is ever claimed.
class UnavailableTunnelEngine final : public TunnelEngine {
 public:
  explicit UnavailableTunnelEngine(QString reason = {});

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol) override { co_return Success{}; }
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override;

  static QString message();

 private:
  void setStatus(TunnelStatus status);

  QString reason_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
};

}  // namespace tarnek
