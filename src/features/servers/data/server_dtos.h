/*
 * Defines the plain value record for one server, passed by value from the repository through
 * region filtering to the list screen.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnek {

struct ServerDto {
  QString id;
  QString name;
  QString countryCode;
  QString countryName;
  QString city;
  double loadPercent = 0;
  QString status;
  bool isPremium = false;
  QStringList tags;
  // Empty means no estimate was given, which is distinct from an estimate of 0.
  std::optional<std::int64_t> latencyEstimateMs;

  // Online when the status, lower-cased, is "online".
  bool isOnline() const { return status.toLower() == QLatin1String("online"); }

  static std::optional<ServerDto> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  // Compares all members, so a change of load alone makes two records unequal.
  bool operator==(const ServerDto&) const = default;
};

}  // namespace tarnek
