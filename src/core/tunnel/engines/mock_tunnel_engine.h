/*
 * Declares an engine whose statuses and statistics come from a scheduler and a random source, both
 * replaceable through the constructor so that timing and outcomes can be controlled. Consumers
 * follow the two broadcasts or read the current status, which setStatus stores before publishing.
 */
#pragma once

#include <functional>

#include "core/async/scheduler.h"
#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

// Simulated tunnel for development builds: delays, a 5 % failure rate and growing counters;
// touches nothing outside the client.
class MockTunnelEngine final : public TunnelEngine {
 public:
  // Uniform in [0, 1); not cryptographic.
  using RandomSource = std::function<double()>;

  explicit MockTunnelEngine(Scheduler& scheduler = Scheduler::system(), RandomSource random = {});
  ~MockTunnelEngine() override = default;

  Broadcast<TunnelStatus>& statusStream() override { return statusStream_; }
  Broadcast<ByteStats>& statsStream() override { return statsStream_; }
  TunnelStatus currentStatus() const override { return status_; }

  QCoro::Task<Result<void>> connect(TunnelConfig config) override;
  QCoro::Task<void> disconnect() override;
  QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) override;
  QCoro::Task<void> ensurePermission() override { co_return; }
  void dispose() override;

  VpnProtocol protocol() const { return protocol_; }
  static constexpr double kFailureRate = 0.05;

 private:
  void setStatus(TunnelStatus status);
  void startSimulation();
  void simulate();
  std::int64_t draw(std::int64_t below);

  // Held by reference, so the scheduler must outlive the engine.
  Scheduler& scheduler_;
  RandomSource random_;
  // Supplies the alive token and attempt number that let a resumed coroutine notice it is out of
  // date.
  EngineLifetime life_;
  Broadcast<TunnelStatus> statusStream_;
  Broadcast<ByteStats> statsStream_;
  TunnelStatus status_ = TunnelStatus::disconnected;
  VpnProtocol protocol_ = VpnProtocol::wireguard;
  TimerHandle simulation_;
  // Taken from the monotonic clock, so changes to the wall clock do not disturb the reported
  // duration.
  std::optional<Millis> connectedAt_;
  // Running totals for the current connection; a successful connect sets both back to zero.
  std::int64_t received_ = 0;
  std::int64_t sent_ = 0;
};

}  // namespace tarnek
