/*
 * Creates engines on demand through the given factory, caches one per protocol and forwards their
 * events into two merged streams. Statuses pass from every cached engine, while statistics pass
 * only from the active one.
 */
#include "core/tunnel/tunnel_engine_resolver.h"

namespace tarnek {

DefaultTunnelEngineResolver::DefaultTunnelEngineResolver(EngineFactory factory) : factory_(std::move(factory)) {}

DefaultTunnelEngineResolver::~DefaultTunnelEngineResolver() {
  *alive_ = false;
  subscriptions_.clear();
}

std::shared_ptr<TunnelEngine> DefaultTunnelEngineResolver::cached(VpnProtocol protocol) const {
  for (const auto& [p, engine] : engines_) {
    if (p == protocol) return engine;
  }
  return nullptr;
}

std::shared_ptr<TunnelEngine> DefaultTunnelEngineResolver::resolve(VpnProtocol protocol) {
  if (auto engine = cached(protocol)) return engine;
  // The result is dereferenced below, so the factory must not answer nullptr.
  auto engine = factory_(protocol);
  engines_.emplace_back(protocol, engine);
  subscriptions_.push_back(
      engine->statusStream().subscribe([this](const TunnelStatus& s) { statusStream_.publish(s); }));
  // Used only for comparison. A shared_ptr captured by a handler on the engine's own stream could
  // keep that engine alive.
  const TunnelEngine* self = engine.get();
  subscriptions_.push_back(engine->statsStream().subscribe([this, self](const ByteStats& stats) {
    // Only the engine cached under the active protocol at this moment gets through.
    if (activeEngine().get() == self) statsStream_.publish(stats);
  }));
  return engine;
}

// Null until a protocol is marked active, and also when the marked one has not been resolved yet.
std::shared_ptr<TunnelEngine> DefaultTunnelEngineResolver::activeEngine() const {
  return active_ ? cached(*active_) : nullptr;
}

std::vector<std::shared_ptr<TunnelEngine>> DefaultTunnelEngineResolver::activeEngines() const {
  std::vector<std::shared_ptr<TunnelEngine>> out;
  out.reserve(engines_.size());
  for (const auto& entry : engines_) out.push_back(entry.second);
  return out;
}

QCoro::Task<void> DefaultTunnelEngineResolver::disconnectAll() {
  // A copy: the list may change while an engine is being disconnected.
  const auto engines = activeEngines();
  for (const auto& engine : engines) {
    try {
      co_await engine->disconnect();
    } catch (...) {
    }
  }
}

void DefaultTunnelEngineResolver::dispose() {
  // Forwarding ends before the engines are disposed, so nothing they publish while closing reaches
  // the merged streams.
  for (auto& subscription : subscriptions_) subscription.reset();
  subscriptions_.clear();
  auto engines = std::move(engines_);
  engines_.clear();
  for (const auto& [protocol, engine] : engines) {
    if (!isBorrowed(protocol)) engine->dispose();
  }
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek
