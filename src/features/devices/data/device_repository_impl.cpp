/*
 * Maps each repository call to one request through ApiClient, with DeviceDto::fromJson as the
 * reader wherever device records come back. Removal has no record to read, but its id first has to
 * become a path segment.
 */
#include "features/devices/data/device_repository_impl.h"

#include "core/json/json.h"
#include "core/network/api_path.h"

namespace tarnek {

QCoro::Task<Result<DeviceDto>> DeviceRepositoryImpl::registerDevice(QString name, QString platform,
                                                                      QString publicKey) {
  json::Json body = json::Json::object();
  body["name"] = json::str(name);
  body["platform"] = json::str(platform);
  body["public_key"] = json::str(publicKey);
  co_return co_await api_.post(QStringLiteral("/devices"), &DeviceDto::fromJson, std::move(body));
}

QCoro::Task<Result<std::vector<DeviceDto>>> DeviceRepositoryImpl::getDevices() {
  co_return co_await api_.getList(QStringLiteral("/devices"), &DeviceDto::fromJson);
}

QCoro::Task<Result<void>> DeviceRepositoryImpl::removeDevice(QString deviceId) {
  // An id goes into the path only in encoded form: joined raw, "a/b" would add a path level and
  // address something else.
  Result<QString> segment = http::api_path::segment(deviceId);
  if (segment.isFailure()) co_return Failure{segment.error()};
  co_return co_await api_.del(QStringLiteral("/devices/") + segment.value());
}

}  // namespace tarnek
