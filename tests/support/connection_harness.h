#pragma once

#include <QList>
#include <map>
#include <memory>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "core/platform/secure_storage.h"
#include "core/tunnel/tunnel_engine_resolver.h"
#include "features/connection/domain/connection_manager.h"
#include "support/fake_connection_repository.h"
#include "support/fake_tunnel_engine.h"
#include "support/memory_kv_box.h"
#include "support/memory_secure_store.h"

namespace tarnek::testing {

// A multi-profile offer entry; endpoints are documentation addresses, never contacted.
ConnectionProfile testProfile(QString protocol, std::int64_t priority, QString transport = {},
                              QString endpoint = QStringLiteral("203.0.113.9:51820"));
MultiProfileConnectResponse testOffer(QVector<ConnectionProfile> profiles);
ConnectionConfig testLegacyConfig(std::optional<QStringList> fallbackChain = std::nullopt);

// Connectivity whose changes a test publishes by hand.
class FakeConnectivity final : public ConnectivitySource {
 public:
  Broadcast<QList<ConnectivityKind>>& changes() override { return changes_; }
  void start() override { ++starts; }
  void set(QList<ConnectivityKind> kinds) { changes_.publish(kinds); }
  int starts = 0;

 private:
  Broadcast<QList<ConnectivityKind>> changes_;
};

// The health probe's answers, scripted; logs the hosts it was asked about.
struct FakeProbe {
  ProbeOutcome outcome = ProbeOutcome::connected;
  Millis delay{0};
  QStringList hosts;
};

// The whole connection subsystem on virtual time with fakes at its edges: three scriptable
// engines behind the real resolver, the real negotiators and health monitor, a scripted
// repository, signed-in flag, funnel and re-registration.
struct ConnectionHarness {
  ConnectionHarness();
  ~ConnectionHarness();

  FakeTunnelEngine& engine(VpnProtocol p) { return *engines.at(p); }
  // Virtual time forward; the event loop is drained on the way.
  void advance(Millis d) { scheduler.advance(d); }
  QCoro::Task<Result<void>> connect(bool preserve = false);
  std::vector<TunnelStatus> statuses() const;

  ManualScheduler scheduler;
  MemorySecureStore secureStore;
  PlatformSecureKeyStorage keys{secureStore};
  MemoryKeyValueBox configBox{QStringLiteral("config_cache")};
  MemoryKeyValueBox profileBox{QStringLiteral("connection_profile_cache")};
  ConfigCache configCache{configBox, profileBox};
  std::map<VpnProtocol, std::shared_ptr<FakeTunnelEngine>> engines;
  DefaultTunnelEngineResolver resolver;
  std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
  TransportHealthMonitor healthMonitor;
  MultiTransportNegotiator multiNegotiator;
  ConnectionNegotiator legacyNegotiator;
  FakeConnectionRepository repository{scheduler};
  FakeConnectivity connectivity;
  bool signedIn = true;
  bool autoUpgrade = true;
  std::optional<QString> reRegisteredId = QStringLiteral("device-2");
  int reRegistrations = 0;
  QList<PasoDelEmbudo> funnel;
  int keyPairsMade = 0;
  std::unique_ptr<ConnectionManager> manager;
  std::vector<ConnectionState> published;
  Subscription recording;
};

}  // namespace tarnek::testing
