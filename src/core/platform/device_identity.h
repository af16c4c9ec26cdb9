#pragma once

#include <QString>

namespace tarnek {

// The registered device: the id the service assigned and the device public key (standard Base64).
struct DeviceIdentity {
  QString deviceId;
  QString publicKey;

  bool operator==(const DeviceIdentity&) const = default;
};

}  // namespace tarnek
