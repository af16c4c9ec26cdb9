/*
 * Supplies what the connection screens work with: servers, bandwidth usage, a device identity and
 * the connect and disconnect actions, all answered from scripts. States go through publish into
 * the stream, where the providers pick them up, and both the region controller and the set built
 * by ui() act through the same scripted coroutines. Delays wait on a manual scheduler, so a
 * delayed answer arrives when the test moves the time on. Counters and the ordered calls list
 * record what was asked.
 */
#pragma once

#include <QSignalSpy>
#include <deque>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "core/di/settings_notifiers.h"
#include "features/connection/presentation/providers/connection_ui.h"
#include "support/memory_kv_box.h"

namespace tarnek::testing {

// The country text serves as both code and name, and an empty name falls back to the id. Load and
// status are the same for each server, so entries differ by the arguments alone.
inline ServerDto server(QString id, QString country, QString city = QStringLiteral("City"),
                        QString name = QString()) {
  ServerDto s;
  s.id = id;
  s.name = name.isEmpty() ? id : name;
  s.countryCode = country;
  s.countryName = country;
  s.city = city;
  s.loadPercent = 10;
  s.status = QStringLiteral("online");
  return s;
}

// Results are handed out in order and the last one stays: with A and B queued the calls get A, B,
// B. With nothing queued a call gets a default usage.
class ScriptedBandwidth final : public BandwidthRepository {
 public:
  QCoro::Task<Result<BandwidthUsageDto>> getUsage() override {
    ++calls;
    if (results.empty()) co_return Success{BandwidthUsageDto{}};
    Result<BandwidthUsageDto> r = results.front();
    if (results.size() > 1) results.pop_front();
    co_return r;
  }
  std::deque<Result<BandwidthUsageDto>> results;
  int calls = 0;
};

// The connection screens' collaborators, scripted, on virtual time.
struct ConnectionUiFixture {
  // Members are built from top to bottom and several take references to earlier ones: providers
  // uses stream, and usage needs scheduler, bandwidth and providers. Keep that order when adding
  // one.
  ManualScheduler scheduler;
  Broadcast<ConnectionState> stream;
  ConnectionProviders providers{stream};
  MemoryKeyValueBox settings{QStringLiteral("settings")};
  SelectedRegionNotifier region{settings};

  QVector<ServerDto> servers;
  std::optional<AppError> serverError;
  Millis serverDelay{0};
  int serverFetches = 0;
  // The lambda holds this, so the fixture must not be copied or moved. The list is fetched anew
  // through fetchServers, which picks up later changes to servers.
  ServerListValue serverList{[this] { return fetchServers(); }};

  ScriptedBandwidth bandwidth;
  BandwidthUsageProvider usage{scheduler, bandwidth, providers.settled};

  Millis identityDelay{0};
  std::deque<Result<DeviceIdentity>> identities;
  int ensureCalls = 0;
  int clearCalls = 0;
  int disconnects = 0;
  std::vector<bool> disconnectPreserve;
  std::vector<ConnectionOptions> connects;
  std::vector<QString> connectDevices;
  std::deque<Result<void>> connectResults;
  std::vector<QString> calls;  // in order: ensure, clear, connect, disconnect
  // Held by shared pointer, so two sets from ui() see the same flag.
  std::shared_ptr<bool> pressRunning = std::make_shared<bool>(false);

  // actions() may be called while the fixture is still being built, since its lambdas just capture
  // this and touch members when run.
  RegionSelectionController controller{region, providers, [this] { return currentServers(serverList); }, actions()};

  // Builds on the latest state, so an address or pin carries over, while an error has to be passed
  // in again. The status argument replaces one set in more.
  void publish(TunnelStatus status, ConnectionState::Changes more = {}) {
    more.status = status;
    stream.publish(providers.currentState().copyWith(more));
  }

  QCoro::Task<QVector<ServerDto>> fetchServers() {
    ++serverFetches;
    // servers and serverError are read after the wait, so a test can change the outcome of a fetch
    // under way.
    if (serverDelay.count() > 0) co_await scheduler.sleep(serverDelay);
    if (serverError) throw *serverError;
    co_return servers;
  }

  QCoro::Task<Result<DeviceIdentity>> ensure() {
    ++ensureCalls;
    calls.push_back(QStringLiteral("ensure"));
    if (identityDelay.count() > 0) co_await scheduler.sleep(identityDelay);
    // Unlike the bandwidth results, identities are used up; once none is left, device-1 is given.
    if (identities.empty()) co_return Success{DeviceIdentity{QStringLiteral("device-1"), QStringLiteral("pub")}};
    Result<DeviceIdentity> r = identities.front();
    identities.pop_front();
    co_return r;
  }

  QCoro::Task<Result<void>> clear() {
    ++clearCalls;
    calls.push_back(QStringLiteral("clear"));
    co_return Success<void>{};
  }

  QCoro::Task<Result<void>> connect(QString deviceId, ConnectionOptions options) {
    connects.push_back(options);
    connectDevices.push_back(deviceId);
    calls.push_back(QStringLiteral("connect"));
    publish(TunnelStatus::connecting);
    Result<void> r = Success<void>{};
    if (!connectResults.empty()) {
      // Taken before the wait, so a result queued while this call sleeps goes to the next connect.
      r = connectResults.front();
      connectResults.pop_front();
    }
    co_await scheduler.sleep(Millis(10));
    if (r.isFailure()) {
      ConnectionState::Changes failed;
      // The error has to go out in the same change as the failed status, because a plain copy
      // would drop it.
      failed.error = r.error();
      publish(TunnelStatus::failed, failed);
    } else {
      publish(TunnelStatus::connected);
    }
    co_return r;
  }

  QCoro::Task<void> disconnect(bool preserve) {
    ++disconnects;
    disconnectPreserve.push_back(preserve);
    calls.push_back(QStringLiteral("disconnect"));
    // The caller sees disconnecting at once and disconnected 5 ms of virtual time later, which
    // leaves room to act in between.
    publish(TunnelStatus::disconnecting);
    co_await scheduler.sleep(Millis(5));
    publish(TunnelStatus::disconnected);
  }

  ConnectionActions actions() {
    return {
        .ensureIdentity = [this] { return ensure(); },
        .clearDeviceRegistration = [this] { return clear(); },
        .connect = [this](QString id, QString, ConnectionOptions o) { return connect(std::move(id), o); },
        .disconnect = [this](bool p) { return disconnect(p); },
    };
  }

  // One set, as installed for the whole run: every view model shares its press guard.
  ConnectionUi ui() {
    // Filled with pointers into this fixture, so the result must not outlive it.
    ConnectionUi u;
    u.pressRunning = pressRunning;
    u.providers = &providers;
    u.regionController = &controller;
    u.selectedRegion = &region;
    u.serverList = &serverList;
    u.bandwidthUsage = &usage;
    u.actions = actions();
    return u;
  }
};

}  // namespace tarnek::testing
