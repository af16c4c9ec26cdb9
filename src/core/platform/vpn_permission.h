#pragma once

#include <QCoro/QCoroTask>

namespace tarnek {

// The system's VPN permission, which only phones ask for: always granted on the desktop.
class VpnPermission {
 public:
  VpnPermission() = delete;
  static QCoro::Task<bool> isGranted() { co_return true; }
};

}  // namespace tarnek
