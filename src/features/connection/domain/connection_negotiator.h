#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QVector>
#include <memory>
#include <optional>

#include "core/async/broadcast.h"
#include "core/async/scheduler.h"
#include "core/tunnel/tunnel_engine.h"
#include "features/connection/data/connection_records.h"
#include "features/connection/domain/config_cache.h"
#include "features/connection/domain/negotiation_cancel.h"

namespace tarnek {

// Brings up the single configuration of /connect on one engine: first the protocol that
// connected last time, then a fallback chain of protocols, each with its own limit and text.
class ConnectionNegotiator {
 public:
  static constexpr Millis kLastProtocolLimit{8000};

  ConnectionNegotiator(std::shared_ptr<TunnelEngine> engine, ConfigCache& configCache, Scheduler& scheduler);
  ~ConnectionNegotiator();
  ConnectionNegotiator(const ConnectionNegotiator&) = delete;
  ConnectionNegotiator& operator=(const ConnectionNegotiator&) = delete;

  // Stops before the next try once `cancel` answers true, with a Failure of code kSupersededCode.
  QCoro::Task<Result<VpnProtocol>> negotiate(TunnelConfig config,
                                             std::optional<QStringList> preferredFallbackChain = std::nullopt,
                                             CancelToken cancel = {});
  Broadcast<QString>& negotiationMessages() { return messages_; }
  const std::shared_ptr<TunnelEngine>& engine() const { return engine_; }

  static QVector<NegotiationStep> defaultChain();
  // Service names to steps: unknown names dropped, repeats kept; none or empty = default chain.
  static QVector<NegotiationStep> buildChain(const std::optional<QStringList>& names);

 private:
  QCoro::Task<Result<void>> tryProtocol(VpnProtocol protocol, TunnelConfig config, Millis limit);

  std::shared_ptr<TunnelEngine> engine_;
  ConfigCache& configCache_;
  Scheduler& scheduler_;
  Broadcast<QString> messages_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
