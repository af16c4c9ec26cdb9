#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/tunnel/tunnel_types.h"

namespace tarnek {

// Turns the Xray sidecar's local SOCKS proxy into a full tunnel: a TUN adapter, half-default
// routes into it and host routes that keep the server reachable outside it.
class TunRouter {
 public:
  virtual ~TunRouter() = default;
  // Brings the tunnel up for `serverHost` (a host name or an IP literal); only `up` is success,
  // and every other result leaves the router idle.
  virtual QCoro::Task<TunBringUpResult> bringUp(QString serverHost) = 0;
  // Undoes what bringUp did; never fails, does nothing when idle.
  virtual QCoro::Task<void> tearDown() = 0;
};

// A router without its TUN-to-SOCKS bridge: every bring-up answers binaryMissing.
class MissingTunRouter final : public TunRouter {
 public:
  QCoro::Task<TunBringUpResult> bringUp(QString) override { co_return TunBringUpResult::binaryMissing; }
  QCoro::Task<void> tearDown() override { co_return; }
};

}  // namespace tarnek
