#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/utils/result.h"

namespace tarnek {

// Registers this installation's public key with the service and answers the device id it
// assigned. A failure carries the service's code (PUBLIC_KEY_EXISTS when the key is known).
// The devices feature provides the implementation over its repository.
class DeviceRegistrar {
 public:
  virtual ~DeviceRegistrar() = default;
  virtual QCoro::Task<Result<QString>> registerDevice(QString name, QString platform, QString publicKey) = 0;
};

}  // namespace tarnek
