#pragma once

#include <QString>
#include <QVector>
#include <optional>

#include "features/servers/data/server_dtos.h"

namespace tarnek {

// United States and Canada; Europe. Automatic is no region at all.
enum class Region { us, eu };

QString regionKey(Region region);
std::optional<Region> regionFromKey(const std::optional<QString>& key);  // exact match
QString toString(Region region);                                         // "Region.us"

class RegionClassifier {
 public:
  RegionClassifier() = delete;
  static std::optional<Region> fromCountryCode(const QString& code);
  // The first online server, in list order, whose country belongs to `region`; the first of the
  // region when none is online.
  static std::optional<ServerDto> firstServerForRegion(const QVector<ServerDto>& servers, Region region);
  // Regions with at least one server, us before eu.
  static QVector<Region> availableRegions(const QVector<ServerDto>& servers);
};

}  // namespace tarnek
