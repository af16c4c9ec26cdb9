/*
 * Plays a tunnel with timers and random numbers. connect and disconnect each open a new attempt,
 * publish a passing status, sleep, and then settle the status only if their attempt is still the
 * current one. A successful connect resets the counters and starts a one-second timer that
 * publishes growing totals until disconnect or dispose cancels it.
 */
#include "core/tunnel/engines/mock_tunnel_engine.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace tarnek {

MockTunnelEngine::MockTunnelEngine(Scheduler& scheduler, RandomSource random)
    : scheduler_(scheduler), random_(std::move(random)) {
  // An empty function would throw when called, so it is replaced here once and later calls need no
  // check.
  if (!random_) random_ = [] { return QRandomGenerator::global()->generateDouble(); };
}

void MockTunnelEngine::setStatus(TunnelStatus status) {
  status_ = status;
  statusStream_.publish(status);
}

std::int64_t MockTunnelEngine::draw(std::int64_t below) {
  // Clamping to the largest double below 1 keeps the result in 0 to below - 1, even if a supplied
  // source returns 1.0. For example, 0.5 with below 1000 gives 500.
  const double r = std::clamp(random_(), 0.0, std::nextafter(1.0, 0.0));
  return std::min<std::int64_t>(below - 1, static_cast<std::int64_t>(std::floor(r * static_cast<double>(below))));
}

QCoro::Task<Result<void>> MockTunnelEngine::connect(TunnelConfig) {
  const auto alive = life_.token();
  const auto attempt = life_.beginAttempt();
  setStatus(TunnelStatus::connecting);
  Millis delay{800};
  if (protocol_ == VpnProtocol::amneziaWg) delay = Millis(1500);
  // This compares enum order, so reordering VpnProtocol changes the delays.
  if (protocol_ > VpnProtocol::amneziaWg) delay = Millis(2500);
  co_await scheduler_.sleep(delay);
  const auto failure = [] {
    return Result<void>(fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), QStringLiteral("No se pudo establecer el túnel")));
  };
  // A superseded attempt fails without publishing, since the newer call owns the status.
  if (!*alive || !life_.isCurrent(attempt)) co_return failure();
  if (random_() < kFailureRate) {
    setStatus(TunnelStatus::failed);
    co_return failure();
  }
  setStatus(TunnelStatus::connected);
  connectedAt_ = scheduler_.monotonic();
  received_ = 0;
  sent_ = 0;
  startSimulation();
  co_return Success{};
}

void MockTunnelEngine::startSimulation() {
  simulation_ = scheduler_.periodic(Millis(1000), [this] { simulate(); });
}

void MockTunnelEngine::simulate() {
  if (status_ != TunnelStatus::connected) return;
  // Each tick adds 1,000,000 to 5,999,999 bytes received, and 100,000 to 1,099,999 sent.
  received_ += draw(5'000'000) + 1'000'000;
  sent_ += draw(1'000'000) + 100'000;
  const Millis duration = connectedAt_ ? scheduler_.monotonic() - *connectedAt_ : Millis(0);
  statsStream_.publish(ByteStats{received_, sent_, duration});
}

QCoro::Task<void> MockTunnelEngine::disconnect() {
  const auto alive = life_.token();
  const auto attempt = life_.beginAttempt();
  setStatus(TunnelStatus::disconnecting);
  simulation_.cancel();
  co_await scheduler_.sleep(Millis(300));
  // A connect that began meanwhile owns the status now.
  if (!*alive || !life_.isCurrent(attempt)) co_return;
  setStatus(TunnelStatus::disconnected);
  connectedAt_.reset();
}

QCoro::Task<Result<void>> MockTunnelEngine::setProtocol(VpnProtocol protocol) {
  protocol_ = protocol;
  co_return Success{};
}

void MockTunnelEngine::dispose() {
  simulation_.cancel();
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek
