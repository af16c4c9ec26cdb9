#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnek {

// The live connection of a device as the service reports it.
struct DeviceConnectionDto {
  bool connected = false;
  std::optional<QString> serverName;
  std::optional<QString> serverCountry;
  std::optional<QString> tunnelIp;
  std::optional<QString> connectedAt;
  std::optional<std::int64_t> bandwidthMbps;  // any JSON number, truncated

  // nullopt when `connected` is missing or not a boolean.
  static std::optional<DeviceConnectionDto> fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const DeviceConnectionDto&) const = default;
};

// One device record of the user's account.
struct DeviceDto {
  QString id;
  QString name;
  QString platform;
  QString publicKey;
  bool isActive = true;
  std::optional<QString> lastSeenAt;
  std::optional<DeviceConnectionDto> connection;

  // nullopt when a required member is missing or of the wrong kind (also inside `connection`).
  static std::optional<DeviceDto> fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool isConnected() const { return connection && connection->connected; }
  bool operator==(const DeviceDto&) const = default;
};

}  // namespace tarnek
