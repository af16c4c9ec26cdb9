/*
 * Relays the connection state stream to the screens and derives from it a second stream of settled
 * connected or disconnected values.
 */
#include "features/connection/presentation/providers/connection_providers.h"

namespace tarnek {

std::optional<bool> SettledConnectionFilter::feed(TunnelStatus status) {
  std::optional<bool> settled;
  if (status == TunnelStatus::connected) settled = true;
  if (status == TunnelStatus::disconnected) settled = false;
  // Connected, reconnecting, connected yields true only once: the middle status settles nothing
  // and the last repeats the first.
  if (!settled || settled == last_) return std::nullopt;
  last_ = settled;
  return settled;
}

ConnectionProviders::ConnectionProviders(Broadcast<ConnectionState>& stateStream, ConnectionState initial)
    : current_(std::move(initial)) {
  subscription_ = stateStream.subscribe([this](const ConnectionState& state) {
    current_ = state;
    states.publish(current_);
    if (auto s = filter_.feed(state.status)) settled.publish(*s);
  });
}

}  // namespace tarnek
