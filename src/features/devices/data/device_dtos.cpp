/*
 * Converts device records and their nested connection records from and to JSON, and to a readable
 * text form. Parsing returns nullopt when a required field is missing, while optional fields
 * simply stay unset. Writing puts out every key, with null for an unset value, and a device hands
 * its connection to that type's own methods.
 */
#include "features/devices/data/device_dtos.h"

#include <QStringList>

#include "core/json/json.h"

namespace tarnek {

namespace {

using json::Json;

QString optionalText(const std::optional<QString>& value) {
  return value ? *value : QStringLiteral("null");
}

// Writes an explicit null instead of leaving the key out, so the set of keys is the same for every
// record.
void putOptional(Json& out, const char* key, const std::optional<QString>& value) {
  out[key] = value ? json::str(*value) : Json(nullptr);
}

}  // namespace

std::optional<DeviceConnectionDto> DeviceConnectionDto::fromJson(const Json& in) {
  const std::optional<bool> connected = json::boolean(in, "connected");
  // The one required field here; without it the whole connection is rejected, whatever else is
  // present.
  if (!connected) return std::nullopt;
  DeviceConnectionDto dto;
  dto.connected = *connected;
  dto.serverName = json::text(in, "server_name");
  dto.serverCountry = json::text(in, "server_country");
  dto.tunnelIp = json::text(in, "tunnel_ip");
  dto.connectedAt = json::text(in, "connected_at");
  dto.bandwidthMbps = json::truncatedInteger(in, "bandwidth_mbps");
  return dto;
}

Json DeviceConnectionDto::toJson() const {
  Json out = Json::object();
  out["connected"] = connected;
  putOptional(out, "server_name", serverName);
  putOptional(out, "server_country", serverCountry);
  putOptional(out, "tunnel_ip", tunnelIp);
  putOptional(out, "connected_at", connectedAt);
  out["bandwidth_mbps"] = bandwidthMbps ? Json(*bandwidthMbps) : Json(nullptr);
  return out;
}

// All values go into a single arg() call, which substitutes them in one pass, so a server name
// containing "%3" is printed as it is. Chained calls would replace the marker inside it.
QString DeviceConnectionDto::toString() const {
  return QStringLiteral(
             "DeviceConnectionDto(connected: %1, serverName: %2, serverCountry: %3, tunnelIp: %4, connectedAt: %5, "
             "bandwidthMbps: %6)")
      .arg(connected ? QStringLiteral("true") : QStringLiteral("false"), optionalText(serverName),
           optionalText(serverCountry), optionalText(tunnelIp), optionalText(connectedAt),
           bandwidthMbps ? QString::number(*bandwidthMbps) : QStringLiteral("null"));
}

std::optional<DeviceDto> DeviceDto::fromJson(const Json& in) {
  DeviceDto dto;
  const auto id = json::text(in, "id");
  const auto name = json::text(in, "name");
  const auto platform = json::text(in, "platform");
  const auto publicKey = json::text(in, "public_key");
  // Only presence is tested: an empty string that was read counts as a value.
  if (!id || !name || !platform || !publicKey) return std::nullopt;
  dto.id = *id;
  dto.name = *name;
  dto.platform = *platform;
  dto.publicKey = *publicKey;
  // A device without a value for is_active is taken as active.
  dto.isActive = json::boolean(in, "is_active").value_or(true);
  dto.lastSeenAt = json::text(in, "last_seen_at");
  // No connection object leaves the field unset and the device valid. One that is there but fails
  // to parse rejects the entire device: {"connection": {}} lacks connected, so the result is
  // nullopt.
  if (const Json* connection = json::object(in, "connection")) {
    dto.connection = DeviceConnectionDto::fromJson(*connection);
    if (!dto.connection) return std::nullopt;
  }
  return dto;
}

Json DeviceDto::toJson() const {
  Json out = Json::object();
  out["id"] = json::str(id);
  out["name"] = json::str(name);
  out["platform"] = json::str(platform);
  out["public_key"] = json::str(publicKey);
  out["is_active"] = isActive;
  putOptional(out, "last_seen_at", lastSeenAt);
  out["connection"] = connection ? connection->toJson() : Json(nullptr);
  return out;
}

// Nests the connection's own text inside the device's; here too a single arg() call keeps percent
// markers in names intact.
QString DeviceDto::toString() const {
  return QStringLiteral(
             "DeviceDto(id: %1, name: %2, platform: %3, publicKey: %4, isActive: %5, lastSeenAt: %6, connection: %7)")
      .arg(id, name, platform, publicKey, isActive ? QStringLiteral("true") : QStringLiteral("false"),
           optionalText(lastSeenAt), connection ? connection->toString() : QStringLiteral("null"));
}

}  // namespace tarnek
