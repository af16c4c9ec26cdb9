#pragma once

#include <QVector>
#include <memory>
#include <optional>

#include "core/async/async_value.h"
#include "features/servers/domain/region.h"
#include "features/servers/domain/server_repository.h"

namespace tarnek {

using ServerListValue = AsyncValue<QVector<ServerDto>>;

// The server list as every screen reads it: GET /servers?sort=load, in the service's order; a
// failure becomes the value's error. Fetches on first watch and on refresh only.
inline std::unique_ptr<ServerListValue> makeServerListProvider(ServerRepository& repository) {
  return std::make_unique<ServerListValue>([&repository]() -> QCoro::Task<QVector<ServerDto>> {
    auto result = co_await repository.getServers(QStringLiteral("load"));
    if (result.isFailure()) throw result.error();
    QVector<ServerDto> servers = result.value();
    co_return servers;
  });
}

class SelectedRegionNotifier;

// The stored region as a Region; absent for automatic or an unknown key.
std::optional<Region> selectedRegionValue(const SelectedRegionNotifier& notifier);

}  // namespace tarnek
