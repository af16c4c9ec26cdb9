/*
 * Applies a region choice in three steps: store it, derive the preferred server and country from
 * the server list, and reconnect if a tunnel is active. The reconnect reads the preferences back
 * from the shared providers, so they must be set before it starts.
 */
#include "features/connection/presentation/providers/region_selection_controller.h"

#include "core/di/settings_notifiers.h"

namespace tarnek {

bool isActiveTunnelStatus(TunnelStatus s) {
  return s == TunnelStatus::connected || s == TunnelStatus::connecting || s == TunnelStatus::negotiating ||
         s == TunnelStatus::reconnecting;
}

RegionSelectionController::RegionSelectionController(SelectedRegionNotifier& region, ConnectionProviders& providers,
                                                     std::function<QVector<ServerDto>()> currentServers,
                                                     ConnectionActions actions)
    : region_(region), providers_(providers), currentServers_(std::move(currentServers)),
      actions_(std::move(actions)) {}

QCoro::Task<Result<void>> RegionSelectionController::applyRegion(std::optional<Region> region) {
  region_.setRegion(region ? std::optional<QString>(regionKey(*region)) : std::nullopt);
  // Uses the list as it stands, without fetching. If it is empty or has no server in the region,
  // both preferences are cleared while the region itself stays stored.
  const QVector<ServerDto> servers = currentServers_ ? currentServers_() : QVector<ServerDto>{};
  std::optional<ServerDto> server;
  if (region) server = RegionClassifier::firstServerForRegion(servers, *region);
  providers_.selectedServerId.set(server ? std::optional<QString>(server->id) : std::nullopt);
  providers_.selectedCountry.set(server ? std::optional<QString>(server->countryCode) : std::nullopt);
  // With no active tunnel the choice is only recorded, and that counts as success.
  if (!isActiveTunnelStatus(providers_.currentState().status)) co_return Success<void>{};
  Result<void> outcome = co_await reconnect();
  co_return outcome;
}

QCoro::Task<Result<void>> RegionSelectionController::reconnect() {
  // The old tunnel is taken down before the identity is requested, so an identity failure returns
  // with the tunnel disconnected.
  co_await actions_.disconnect(true);
  Result<DeviceIdentity> identity = co_await actions_.ensureIdentity();
  if (identity.isFailure()) co_return Failure{identity.error()};
  ConnectionOptions options;
  options.preferredCountry = providers_.selectedCountry.value();
  options.preferredServerId = providers_.selectedServerId.value();
  options.preserveSession = true;
  const DeviceIdentity id = identity.value();
  Result<void> connected = co_await actions_.connect(id.deviceId, id.publicKey, options);
  co_return connected;
}

}  // namespace tarnek
