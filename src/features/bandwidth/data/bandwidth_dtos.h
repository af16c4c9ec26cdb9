#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

namespace tarnek {

struct BandwidthUsageDto {
  QString period = QString(QChar(0x2014));
  std::int64_t bytesUsed = 0;
  double gbUsed = 0;
  std::optional<std::int64_t> dataCapGb;
  std::optional<std::int64_t> dataCapMb;
  std::optional<double> percentageUsed;
  bool isThrottled = false;
  std::optional<std::int64_t> currentBandwidthMbps;
  std::int64_t daysRemaining = 0;
  std::optional<double> projectedUsageGb;
  bool willHitCap = false;

  // A value of the wrong JSON type fails the read; absent or null keys take their defaults.
  static std::optional<BandwidthUsageDto> fromJson(const nlohmann::ordered_json& j);
  nlohmann::ordered_json toJson() const;
  QString toString() const;
  bool operator==(const BandwidthUsageDto&) const = default;
};

}  // namespace tarnek
