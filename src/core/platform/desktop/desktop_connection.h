#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

#include "core/async/broadcast.h"
#include "core/tunnel/tunnel_types.h"

namespace tarnek::desktop {

// What the tray, its menu and the notifications show of the connection.
struct DesktopConnectionState {
  TunnelStatus status = TunnelStatus::disconnected;
  std::optional<QString> serverName;
  std::optional<QString> serverCountry;
};

// The connection as the desktop integration sees it; the app adapts the connection manager.
class DesktopConnection {
 public:
  virtual ~DesktopConnection() = default;
  virtual DesktopConnectionState currentState() const = 0;
  // Every state the connection publishes from now on, delivered synchronously.
  [[nodiscard]] virtual Subscription subscribe(std::function<void(const DesktopConnectionState&)> onState) = 0;
  virtual QCoro::Task<void> disconnect() = 0;
};

}  // namespace tarnek::desktop
