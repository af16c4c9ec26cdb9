#pragma once

#include <memory>

#include "core/async/scheduler.h"

#include "core/network/api_client.h"
#include "features/bandwidth/data/bandwidth_repository_impl.h"
#include "features/bandwidth/presentation/bandwidth_usage_provider.h"
#include "features/connection/presentation/providers/connection_actions.h"
#include "features/connection/presentation/providers/connection_providers.h"
#include "features/connection/presentation/providers/region_selection_controller.h"
#include "features/connection/presentation/providers/server_list_wait.h"
#include "features/servers/data/server_repository_impl.h"

namespace tarnek {

class SelectedRegionNotifier;  // core/di/settings_notifiers.h

// What the connection screens' view models are built with. Every object outlives the views.
struct ConnectionUi {
  ConnectionProviders* providers = nullptr;
  RegionSelectionController* regionController = nullptr;
  SelectedRegionNotifier* selectedRegion = nullptr;
  ServerListValue* serverList = nullptr;
  BandwidthUsageProvider* bandwidthUsage = nullptr;
  ConnectionActions actions;
  // Set while a press is between its start and the manager's connect: a second press then
  // starts nothing.
  std::shared_ptr<bool> pressRunning = std::make_shared<bool>(false);

  bool valid() const { return providers && regionController && selectedRegion && serverList && bandwidthUsage; }

  // The set that view models created from QML use; none: they show the initial state.
  static const ConnectionUi* installed();
  static void install(const ConnectionUi* ui);
};

// The application's connection providers over the container's objects.
class ConnectionUiRuntime {
 public:
  ConnectionUiRuntime(Scheduler& scheduler, ApiClient& api, ConnectionManager& manager,
                      DeviceIdentityManager& identity, SelectedRegionNotifier& selectedRegion);
  ConnectionUiRuntime(const ConnectionUiRuntime&) = delete;
  ConnectionUiRuntime& operator=(const ConnectionUiRuntime&) = delete;

  const ConnectionUi& ui() const { return ui_; }
  ConnectionProviders& providers() { return providers_; }
  ServerListValue& serverList() { return serverList_; }
  RegionSelectionController& regionController() { return regionController_; }

 private:
  ServerRepositoryImpl servers_;
  BandwidthRepositoryImpl bandwidth_;
  ConnectionProviders providers_;
  ServerListValue serverList_;
  BandwidthUsageProvider bandwidthUsage_;
  RegionSelectionController regionController_;
  ConnectionUi ui_;
};

}  // namespace tarnek
