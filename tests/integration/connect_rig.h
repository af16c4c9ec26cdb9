#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "app/di/app_container.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_service.h"
#include "support/connection_harness.h"
#include "support/memory_secure_store.h"
#include "support/spin_until.h"
#include "support/task_probe.h"

namespace tarnek::testing {

// The client's container against an in-process stand-in over real TLS on 127.0.0.1, with the
// engine, health probe and scheduler injected. prepare() signs the demo user in and registers
// this device through the stand-in, as the app would before its first connect.
struct ConnectRig {
  struct Setup {
    Scheduler* scheduler = nullptr;                           // default: the system one
    std::optional<json::Json> seed;                           // default: the stand-in's seed file
    std::function<std::shared_ptr<TunnelEngine>(VpnProtocol)> makeEngine;  // wireguard is the base
    TcpProbe healthProbe;
  };

  explicit ConnectRig(Setup setup) : service(serviceOptions(setup.seed)) {
    store.setRoot(dir.path());
    started = initializeDependencies(store).isSuccess() && service.start(&error);
    AppContainer::Options o;
    o.scheduler = setup.scheduler;
    o.store = &store;
    o.paths = PlatformPaths::under(dir.path());
    o.makeSecureStore = [this] {
      auto s = std::make_unique<MemorySecureStore>();
      secureStore = s.get();
      return s;
    };
    o.apiOptions = [this] {
      ApiClientOptions api = service.clientOptions();
      // Request limits in real time, whatever the container's scheduler.
      api.scheduler = &Scheduler::system();
      api.connectivity = [] { return std::optional<QStringList>(QStringList{QStringLiteral("ethernet")}); };
      return api;
    };
    auto make = setup.makeEngine;
    o.makeBaseEngine = [make] { return make(VpnProtocol::wireguard); };
    o.makeEngine = make;
    o.healthProbe = setup.healthProbe;
    o.makeConnectivity = [] { return std::make_unique<FakeConnectivity>(); };
    container = std::make_unique<AppContainer>(std::move(o));
  }

  ~ConnectRig() {
    container.reset();
    store.closeAll();
  }

  // Empty on success, else what went wrong.
  QString prepare() {
    if (!started) return QStringLiteral("stand-in or stores did not start: ") + error;
    auto signedIn = tarnek::testing::waitFor(
        container->authRepository().login(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"), true));
    if (signedIn.isFailure()) return QStringLiteral("sign-in: ") + signedIn.error().toString();
    auto identity = tarnek::testing::waitFor(container->deviceIdentityManager().ensureIdentity());
    if (identity.isFailure()) return QStringLiteral("device registration: ") + identity.error().toString();
    deviceId = identity.value().deviceId;
    devicePublicKey = identity.value().publicKey;
    return {};
  }

  QCoro::Task<Result<void>> connect() { return container->connectionManager().connect(deviceId, devicePublicKey); }

  // The public_key member of every request to `path`.
  QStringList sentKeys(const QString& path) const {
    QStringList keys;
    for (const auto& r : service.requestsTo("POST", path)) {
      const auto body = r.json();
      keys << (body ? json::text(*body, "public_key").value_or(QString()) : QString());
    }
    return keys;
  }

  static dev::DevServiceOptions serviceOptions(const std::optional<json::Json>& seed) {
    dev::DevServiceOptions options;
    options.seed = seed;
    return options;
  }

  QTemporaryDir dir;
  KeyValueStore store;
  dev::DevService service;
  QString error;
  bool started = false;
  MemorySecureStore* secureStore = nullptr;
  std::unique_ptr<AppContainer> container;
  QString deviceId;
  QString devicePublicKey;
};

// Consecutive repeats dropped: the manager republishes a status when only the message changes.
inline std::vector<TunnelStatus> distinctStatuses(const std::vector<ConnectionState>& states) {
  std::vector<TunnelStatus> out;
  for (const auto& s : states) {
    if (out.empty() || out.back() != s.status) out.push_back(s.status);
  }
  return out;
}

}  // namespace tarnek::testing
