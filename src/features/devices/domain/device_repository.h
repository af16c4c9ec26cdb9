#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include "core/utils/result.h"
#include "features/devices/data/device_dtos.h"

namespace tarnek {

// The user's devices at the service.
class DeviceRepository {
 public:
  virtual ~DeviceRepository() = default;
  // POST /devices with {name, platform, public_key}; answers the created record.
  virtual QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) = 0;
};

}  // namespace tarnek
