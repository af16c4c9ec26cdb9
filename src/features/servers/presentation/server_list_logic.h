#pragma once

#include <QString>
#include <QVector>
#include <optional>

#include "features/servers/data/server_dtos.h"
#include "features/servers/domain/region.h"

namespace tarnek {

// One country of the server list: its name and one server per city.
struct ServerGroup {
  QString countryName;
  QVector<ServerDto> servers;
  bool operator==(const ServerGroup&) const = default;
};

class ServerListLogic {
 public:
  ServerListLogic() = delete;

  // Regional-indicator flag of a two-letter code (any case); "" for any other length.
  static QString countryFlag(const QString& countryCode);
  // One server per city, in list order: online beats offline, then a strictly lower load wins;
  // the result sorted by city in UTF-16 code-unit order.
  static QVector<ServerDto> bestPerCity(const QVector<ServerDto>& servers);
  // The servers of `region` (all when absent), grouped by exact country name, groups in UTF-16
  // code-unit order of their names, each reduced to its best server per city.
  static QVector<ServerGroup> groups(const QVector<ServerDto>& servers, std::optional<Region> region);
  // "#RRGGBB" of a load: green below 50, amber below 80, red from 80.
  static QString loadColor(double percent);
};

}  // namespace tarnek
