/*
 * Turns the flat server list into what the screen shows: servers are filtered by region, gathered
 * by country, then cut to one per city. It also derives flags and load colours. The functions keep
 * no state between calls.
 */
#include "features/servers/presentation/server_list_logic.h"

#include <QHash>
#include <algorithm>

namespace tarnek {

QString ServerListLogic::countryFlag(const QString& countryCode) {
  const QString upper = countryCode.toUpper();
  if (upper.size() != 2) return {};
  QString flag;
  for (const QChar c : upper) {
    // Shifts a capital letter to its regional indicator: 'E' is 69, and 69 + 127397 = 127466,
    // which is U+1F1EA.
    const char32_t point = static_cast<char32_t>(c.unicode()) + 127397;
    flag += QString::fromUcs4(&point, 1);
  }
  return flag;
}

QVector<ServerDto> ServerListLogic::bestPerCity(const QVector<ServerDto>& servers) {
  QVector<ServerDto> kept;
  // Maps a city to its index in kept. The indexes hold because kept only grows during the loop and
  // is sorted afterwards.
  QHash<QString, qsizetype> byCity;
  for (const auto& server : servers) {
    const auto found = byCity.constFind(server.city);
    if (found == byCity.constEnd()) {
      byCity.insert(server.city, kept.size());
      kept.append(server);
      continue;
    }
    ServerDto& current = kept[*found];
    // Online at 70 replaces offline at 10; with equal status and equal load the earlier server
    // stays.
    const bool replace = server.isOnline() == current.isOnline() ? server.loadPercent < current.loadPercent
                                                                 : server.isOnline();
    if (replace) current = server;
  }
  // QString's operator< compares UTF-16 code units.
  std::stable_sort(kept.begin(), kept.end(), [](const ServerDto& a, const ServerDto& b) { return a.city < b.city; });
  return kept;
}

QVector<ServerGroup> ServerListLogic::groups(const QVector<ServerDto>& servers, std::optional<Region> region) {
  QVector<ServerGroup> out;
  QHash<QString, qsizetype> byCountry;
  for (const auto& server : servers) {
    if (region && RegionClassifier::fromCountryCode(server.countryCode) != region) continue;
    const auto found = byCountry.constFind(server.countryName);
    if (found == byCountry.constEnd()) {
      byCountry.insert(server.countryName, out.size());
      out.append({server.countryName, {server}});
    } else {
      out[*found].servers.append(server);
    }
  }
  // Country names are unique in out, so an unstable sort still gives one definite order. It also
  // invalidates the indexes in byCountry, which is not used again.
  std::sort(out.begin(), out.end(),
            [](const ServerGroup& a, const ServerGroup& b) { return a.countryName < b.countryName; });
  for (auto& group : out) group.servers = bestPerCity(group.servers);
  return out;
}

QString ServerListLogic::loadColor(double percent) {
  // The bounds are exclusive: 49.9 is green, exactly 50 is amber and exactly 80 is red.
  if (percent < 50) return QStringLiteral("#43A047");
  if (percent < 80) return QStringLiteral("#FFB300");
  return QStringLiteral("#E53935");
}

}  // namespace tarnek
