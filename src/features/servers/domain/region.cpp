/*
 * Maps regions to their keys and countries to regions, then uses that mapping to pick a server for
 * a region and to tell which regions have one.
 */
#include "features/servers/domain/region.h"

#include <QSet>

namespace tarnek {

QString regionKey(Region region) { return region == Region::us ? QStringLiteral("us") : QStringLiteral("eu"); }

// Compares against regionKey's own output, so the two directions cannot drift apart; "US" in
// capitals matches nothing.
std::optional<Region> regionFromKey(const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  for (Region r : {Region::us, Region::eu}) {
    if (regionKey(r) == *key) return r;
  }
  return std::nullopt;
}

QString toString(Region region) { return QStringLiteral("Region.") + regionKey(region); }

std::optional<Region> RegionClassifier::fromCountryCode(const QString& code) {
  static const QSet<QString> kUs = {QStringLiteral("US"), QStringLiteral("CA")};
  static const QSet<QString> kEu = {
      "DE", "NL", "FI", "FR", "SE", "NO", "DK", "PL", "ES", "IT", "IE", "GB", "PT", "AT",
      "BE", "CH", "CZ", "RO", "BG", "GR", "HU", "EE", "LV", "LT", "SK", "SI", "HR", "LU"};
  const QString upper = code.toUpper();
  if (kUs.contains(upper)) return Region::us;
  if (kEu.contains(upper)) return Region::eu;
  // A country in neither set, such as "JP", has no region, so its servers appear only when no
  // region filter is applied.
  return std::nullopt;
}

std::optional<ServerDto> RegionClassifier::firstServerForRegion(const QVector<ServerDto>& servers, Region region) {
  // An online server first: picking one that is down makes the connect fail for nothing.
  std::optional<ServerDto> first;
  for (const auto& s : servers) {
    // An empty optional never equals a Region, so servers of unclassified countries are skipped
    // here too.
    if (fromCountryCode(s.countryCode) != region) continue;
    if (s.isOnline()) return s;
    if (!first) first = s;
  }
  return first;
}

QVector<Region> RegionClassifier::availableRegions(const QVector<ServerDto>& servers) {
  QVector<Region> out;
  for (Region r : {Region::us, Region::eu}) {
    // An offline server is enough to make a region available, because firstServerForRegion falls
    // back to one.
    if (firstServerForRegion(servers, r)) out << r;
  }
  return out;
}

}  // namespace tarnek
