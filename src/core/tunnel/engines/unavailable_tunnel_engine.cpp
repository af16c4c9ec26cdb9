/*
 * Refuses every connection while still publishing ordinary status changes, so listeners need no
 * special case. No method waits on anything, and statsStream_ is never published to, only closed
 * by dispose.
 */
#include "core/tunnel/engines/unavailable_tunnel_engine.h"

#include "core/utils/logger.h"

namespace tarnek {

UnavailableTunnelEngine::UnavailableTunnelEngine(QString reason) : reason_(std::move(reason)) {}

QString UnavailableTunnelEngine::message() {
  return QStringLiteral("El motor de túnel WireGuard no está disponible en este equipo.");
}

void UnavailableTunnelEngine::setStatus(TunnelStatus status) {
  status_ = status;
  statusStream_.publish(status);
}

QCoro::Task<Result<void>> UnavailableTunnelEngine::connect(TunnelConfig) {
  setStatus(TunnelStatus::connecting);
  // The reason goes to the log only; the caller receives the fixed text from message().
  if (!reason_.isEmpty()) Logger::warning(QStringLiteral("tunnel engine unavailable: %1").arg(reason_));
  setStatus(TunnelStatus::failed);
  co_return fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), message());
}

QCoro::Task<void> UnavailableTunnelEngine::disconnect() {
  // Repeated disconnects publish nothing, while a failed status is brought back to disconnected.
  if (status_ != TunnelStatus::disconnected) {
    setStatus(TunnelStatus::disconnecting);
    setStatus(TunnelStatus::disconnected);
  }
  co_return;
}

void UnavailableTunnelEngine::dispose() {
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek
