#pragma once

#include <QCoro/QCoroTask>
#include <cstdint>
#include <memory>

#include "core/async/broadcast.h"
#include "core/tunnel/tunnel_types.h"
#include "core/utils/result.h"

namespace tarnek {

// One tunnel transport. Guarantees to every caller:
// - statusStream carries every status the engine sets, in order, repeats included; a listener
//   gets only statuses set after it subscribed. statsStream carries running totals.
// - connect never throws, sets `connecting` before starting the transport, answers Success only
//   once the status is `connected`, and sets `failed` before answering a Failure (except for an
//   attempt superseded by a later connect or disconnect, which answers quietly).
// - disconnect never fails. dispose stops timers and closes both streams; nothing may be called
//   on the engine afterwards.
class TunnelEngine {
 public:
  virtual ~TunnelEngine() = default;

  virtual Broadcast<TunnelStatus>& statusStream() = 0;
  virtual Broadcast<ByteStats>& statsStream() = 0;
  virtual TunnelStatus currentStatus() const = 0;

  virtual QCoro::Task<Result<void>> connect(TunnelConfig config) = 0;
  virtual QCoro::Task<void> disconnect() = 0;
  virtual QCoro::Task<Result<void>> setProtocol(VpnProtocol protocol) = 0;
  virtual QCoro::Task<void> ensurePermission() = 0;
  virtual void dispose() = 0;
};

// Shared bookkeeping of engines: a liveness token for coroutines that may outlive the engine,
// and the attempt generation that connect and disconnect advance.
class EngineLifetime {
 public:
  EngineLifetime() : alive_(std::make_shared<bool>(true)) {}
  ~EngineLifetime() { *alive_ = false; }
  EngineLifetime(const EngineLifetime&) = delete;
  EngineLifetime& operator=(const EngineLifetime&) = delete;

  // Held by a coroutine across its waits; false once the engine is gone.
  std::shared_ptr<const bool> token() const { return alive_; }

  // A new connect or disconnect: older attempts are superseded from now on.
  std::uint64_t beginAttempt() { return ++attempt_; }
  bool isCurrent(std::uint64_t attempt) const { return attempt == attempt_; }

 private:
  std::shared_ptr<bool> alive_;
  std::uint64_t attempt_ = 0;
};

}  // namespace tarnek
