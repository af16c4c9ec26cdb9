/*
 * Lets code that knows just DeviceRegistrar register a device through the repository, reducing the
 * created record to its id.
 */
#pragma once

#include "core/platform/device_registrar.h"
#include "features/devices/domain/device_repository.h"

namespace tarnek {

// The device identity's registration seam over the device repository: the created record's id.
class RepositoryDeviceRegistrar final : public DeviceRegistrar {
 public:
  explicit RepositoryDeviceRegistrar(DeviceRepository& repository) : repository_(repository) {}

  QCoro::Task<Result<QString>> registerDevice(QString name, QString platform, QString publicKey) override {
    // The strings are this coroutine's own copies and are not needed again, so they are moved on.
    Result<DeviceDto> created = co_await repository_.registerDevice(std::move(name), std::move(platform),
                                                                    std::move(publicKey));
    // A failure has no record to map and stays a failure.
    co_return created.map([](const DeviceDto& device) { return device.id; });
  }

 private:
  DeviceRepository& repository_;
};

}  // namespace tarnek
