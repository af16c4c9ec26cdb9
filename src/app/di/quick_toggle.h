#pragma once

#include <QCoro/QCoroTask>
#include <functional>

#include "core/platform/device_identity.h"
#include "core/tunnel/tunnel_types.h"
#include "core/utils/result.h"

namespace tarnek {

// The tray's connect/disconnect action over its collaborators, read when it runs.
struct QuickToggleActions {
  std::function<TunnelStatus()> status;
  std::function<QCoro::Task<void>()> disconnect;
  std::function<QCoro::Task<Result<DeviceIdentity>>()> ensureIdentity;
  // Starts a connect with the identity alone (no server, country or region), not waited for.
  std::function<void(const DeviceIdentity&)> startConnect;
};

// disconnecting: nothing; connected, connecting, negotiating: disconnect; any other status:
// make sure the device is registered, then start a connect.
inline QCoro::Task<void> runQuickToggle(QuickToggleActions a) {
  switch (a.status()) {
    case TunnelStatus::disconnecting:
      co_return;
    case TunnelStatus::connected:
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
      co_await a.disconnect();
      co_return;
    default:
      break;
  }
  auto identity = co_await a.ensureIdentity();
  if (identity.isFailure()) co_return;
  a.startConnect(identity.value());
}

}  // namespace tarnek
