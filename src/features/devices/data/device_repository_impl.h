#pragma once

#include "core/network/api_poster.h"
#include "features/devices/domain/device_repository.h"

namespace tarnek {

class DeviceRepositoryImpl final : public DeviceRepository {
 public:
  explicit DeviceRepositoryImpl(ApiPoster& api) : api_(api) {}

  QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) override;

 private:
  ApiPoster& api_;
};

}  // namespace tarnek
