#include "features/devices/data/device_repository_impl.h"

#include "core/json/json.h"

namespace tarnek {

QCoro::Task<Result<DeviceDto>> DeviceRepositoryImpl::registerDevice(QString name, QString platform,
                                                                      QString publicKey) {
  json::Json body = json::Json::object();
  body["name"] = json::str(name);
  body["platform"] = json::str(platform);
  body["public_key"] = json::str(publicKey);
  Result<json::Json> reply = co_await api_.post(QStringLiteral("/devices"), std::move(body));
  if (reply.isFailure()) co_return Failure{reply.error()};
  std::optional<DeviceDto> device = DeviceDto::fromJson(reply.value());
  if (!device) co_return fail(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error del servidor. Intenta más tarde."));
  co_return Success{std::move(*device)};
}

}  // namespace tarnek
