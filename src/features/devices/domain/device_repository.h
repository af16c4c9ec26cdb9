#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

#include "core/utils/result.h"
#include "features/devices/data/device_dtos.h"

namespace tarnek {

// The user's devices at the service.
class DeviceRepository {
 public:
  virtual ~DeviceRepository() = default;
  // POST /devices with {name, platform, public_key}; answers the created record.
  virtual QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) = 0;
  // GET /devices: the user's devices in the service's order.
  virtual QCoro::Task<Result<std::vector<DeviceDto>>> getDevices() = 0;
  // DELETE /devices/<id>, the id as one percent-encoded segment ("", "." and ".." are refused
  // before anything is sent).
  virtual QCoro::Task<Result<void>> removeDevice(QString deviceId) = 0;
};

}  // namespace tarnek
