#pragma once

#include <QCoro/QCoroTask>
#include <QVector>
#include <functional>
#include <optional>


#include "core/utils/result.h"
#include "features/connection/presentation/providers/connection_actions.h"
#include "features/connection/presentation/providers/connection_providers.h"
#include "features/servers/domain/region.h"

namespace tarnek {

class SelectedRegionNotifier;  // core/di/settings_notifiers.h

// True for the statuses in which a tunnel is up or coming up.
bool isActiveTunnelStatus(TunnelStatus status);

// Stores a region choice, turns it into a preferred server and reconnects an active tunnel.
class RegionSelectionController {
 public:
  // `currentServers` answers the server list's current value, empty when it has none.
  RegionSelectionController(SelectedRegionNotifier& region, ConnectionProviders& providers,
                            std::function<QVector<ServerDto>()> currentServers, ConnectionActions actions);

  // None means automatic. Completes after the reconnect when the tunnel was active.
  QCoro::Task<Result<void>> applyRegion(std::optional<Region> region);

 private:
  QCoro::Task<Result<void>> reconnect();

  SelectedRegionNotifier& region_;
  ConnectionProviders& providers_;
  std::function<QVector<ServerDto>()> currentServers_;
  ConnectionActions actions_;
};

}  // namespace tarnek
