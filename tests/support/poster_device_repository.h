/*
 * Sends a registration through the given ApiPoster as a POST to /devices and parses the JSON reply
 * into a DeviceDto. The poster is kept by reference and must outlive the repository.
 */
#pragma once

#include "core/network/api_poster.h"
#include "features/devices/domain/device_repository.h"

namespace tarnek::testing {

// Registration over a scripted poster, for tests of the identity code that record the posted
// bodies; listing and removal are not scripted here.
class PosterDeviceRepository final : public DeviceRepository {
 public:
  explicit PosterDeviceRepository(ApiPoster& api) : api_(api) {}
  QCoro::Task<Result<DeviceDto>> registerDevice(QString name, QString platform, QString publicKey) override {
    // An ordered_json keeps insertion order, so the serialized body reads name, platform,
    // public_key; reordering these lines changes that text.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["name"] = name.toStdString();
    body["platform"] = platform.toStdString();
    body["public_key"] = publicKey.toStdString();
    Result<nlohmann::ordered_json> reply = co_await api_.post(QStringLiteral("/devices"), std::move(body));
    // The poster's own error passes through unchanged; INTERNAL_ERROR below is for a reply that
    // arrived but does not parse as a device.
    if (reply.isFailure()) co_return Failure{reply.error()};
    std::optional<DeviceDto> device = DeviceDto::fromJson(reply.value());
    if (!device) co_return Failure{AppError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("Error del servidor. Intenta más tarde."))};
    co_return Success{std::move(*device)};
  }
  QCoro::Task<Result<std::vector<DeviceDto>>> getDevices() override {
    co_return Failure{AppError(QStringLiteral("UNEXPECTED"), QStringLiteral("not scripted"))};
  }
  QCoro::Task<Result<void>> removeDevice(QString) override {
    co_return Failure{AppError(QStringLiteral("UNEXPECTED"), QStringLiteral("not scripted"))};
  }

 private:
  ApiPoster& api_;
};

}  // namespace tarnek::testing
