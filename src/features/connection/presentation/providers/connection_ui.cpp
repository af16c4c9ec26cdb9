/*
 * Builds the connection screens' shared objects and gathers pointers to them in one set, which can
 * be installed globally for view models that are created without arguments.
 */
#include "features/connection/presentation/providers/connection_ui.h"

#include "core/di/settings_notifiers.h"

namespace tarnek {
namespace {

const ConnectionUi*& slot() {
  static const ConnectionUi* ui = nullptr;
  return ui;
}

}  // namespace

const ConnectionUi* ConnectionUi::installed() { return slot(); }
void ConnectionUi::install(const ConnectionUi* ui) { slot() = ui; }

ConnectionUiRuntime::ConnectionUiRuntime(Scheduler& scheduler, ApiClient& api, ConnectionManager& manager,
                                         DeviceIdentityManager& identity, SelectedRegionNotifier& selectedRegion)
    : servers_(api),
      bandwidth_(api),
      providers_(manager.stateStream(), manager.currentState()),
      serverList_([this]() -> QCoro::Task<QVector<ServerDto>> {
        // The repository is passed as a parameter because a coroutine keeps its parameters in its
        // frame, while captures of a temporary lambda would be gone after the first suspension.
        return [](ServerRepository& repo) -> QCoro::Task<QVector<ServerDto>> {
          Result<QVector<ServerDto>> list = co_await repo.getServers(QStringLiteral("load"));
          // A failed result leaves the coroutine as an exception, since its return type carries
          // only the list.
          if (list.isFailure()) throw list.error();
          co_return list.value();
        }(servers_);
      }),
      bandwidthUsage_(scheduler, bandwidth_, providers_.settled),
      regionController_(selectedRegion, providers_, [this] { return currentServers(serverList_); },
                        ConnectionActions::of(manager, identity)) {
  // These point into this object's own members, so the set is usable only while the runtime lives.
  ui_.providers = &providers_;
  ui_.regionController = &regionController_;
  ui_.selectedRegion = &selectedRegion;
  ui_.serverList = &serverList_;
  ui_.bandwidthUsage = &bandwidthUsage_;
  ui_.actions = ConnectionActions::of(manager, identity);
}

}  // namespace tarnek
