/*
 * Declares the resolver interface and its default implementation, which sit between the engine
 * factory and the listeners of tunnel events. A caller resolves a protocol to get its engine and
 * marks it active to let its statistics through; these are separate steps, and neither does the
 * other. After that, the merged streams can be followed without subscribing to single engines.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

// Keeps at most one engine per protocol, merges their streams, and knows the active protocol.
class TunnelEngineResolver {
 public:
  virtual ~TunnelEngineResolver() = default;

  virtual std::shared_ptr<TunnelEngine> resolve(VpnProtocol protocol) = 0;
  virtual void markActive(VpnProtocol protocol) = 0;
  virtual std::optional<VpnProtocol> activeProtocol() const = 0;
  virtual std::shared_ptr<TunnelEngine> activeEngine() const = 0;
  // Every cached engine, in the order first resolved.
  virtual std::vector<std::shared_ptr<TunnelEngine>> activeEngines() const = 0;
  virtual Broadcast<TunnelStatus>& statusStream() = 0;
  virtual Broadcast<ByteStats>& statsStream() = 0;
  // The default implementation disconnects engines one after another and swallows an exception
  // from one, so the rest still get their turn. The engines stay cached.
  virtual QCoro::Task<void> disconnectAll() = 0;
  virtual void dispose() = 0;
};

class DefaultTunnelEngineResolver final : public TunnelEngineResolver {
 public:
  using EngineFactory = std::function<std::shared_ptr<TunnelEngine>(VpnProtocol)>;

  explicit DefaultTunnelEngineResolver(EngineFactory factory);
  ~DefaultTunnelEngineResolver() override;

  std::shared_ptr<TunnelEngine> resolve(VpnProtocol protocol) override;
  void markActive(VpnProtocol protocol) override { active_ = protocol; }
  std::optional<VpnProtocol> activeProtocol() const override { return active_; }
  std::shared_ptr<TunnelEngine> activeEngine() const override;
  std::vector<std::shared_ptr<TunnelEngine>> activeEngines() const override;
  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  QCoro::Task<void> disconnectAll() override;
  void dispose() override;

  // Engines cached under these belong to somebody else and are never disposed here.
  static bool isBorrowed(VpnProtocol protocol) { return protocol == VpnProtocol::wireguard; }

 private:
  // Looks up without creating, unlike resolve; nullptr means that the protocol has not been
  // resolved.
  std::shared_ptr<TunnelEngine> cached(VpnProtocol protocol) const;

  EngineFactory factory_;
  // A vector rather than a map, because activeEngines promises the order of first resolution.
  std::vector<std::pair<VpnProtocol, std::shared_ptr<TunnelEngine>>> engines_;
  // Empty until markActive is first called; dispose does not reset it.
  std::optional<VpnProtocol> active_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  // Two entries per engine, one for each stream. Their handlers capture this, so they must be
  // dropped before the resolver goes away.
  std::vector<Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
