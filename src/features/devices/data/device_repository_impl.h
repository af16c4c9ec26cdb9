/*
 * Declares the DeviceRepository that talks to the service through a shared ApiClient and keeps no
 * device data itself.
 */
#pragma once

#include "core/network/api_client.h"
#include "features/devices/domain/device_repository.h"

namespace tarnek {

class DeviceRepositoryImpl final : public DeviceRepository {
 public:
  explicit DeviceRepositoryImpl(ApiClient& api) : api_(api) {}

  QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) override;
  QCoro::Task<Result<std::vector<DeviceDto>>> getDevices() override;
  QCoro::Task<Result<void>> removeDevice(QString deviceId) override;

 private:
  // Borrowed, not owned: the client has to outlive this repository.
  ApiClient& api_;
};

}  // namespace tarnek
