/*
 * Builds canned connection data and wires a ConnectionManager to fakes that share one virtual
 * clock. The engines exist before the resolver that hands them out, the negotiators take that
 * resolver, and the manager is assembled last from the harness's own members. The manager's
 * callbacks read the harness's flags when they are called, so a test can change signedIn or
 * autoUpgrade between steps. States come back through the manager's stream into published, which
 * statuses() condenses for assertions.
 */
#include "support/connection_harness.h"

namespace tarnek::testing {

ConnectionProfile testProfile(QString protocol, std::int64_t priority, QString transport, QString endpoint) {
  ConnectionProfile p;
  p.protocol = protocol;
  // The priority also picks the tunnel address below, so profiles in one offer need different
  // priorities to get different addresses.
  p.priority = priority;
  p.endpoint = std::move(endpoint);
  // An empty transport follows the protocol: "websocket" gets "ws", anything else "udp". The
  // protocol is read again here, which is why it was copied above and not moved.
  p.transport = transport.isEmpty() ? (protocol == QLatin1String("websocket") ? QStringLiteral("ws") : QStringLiteral("udp"))
                                    : std::move(transport);
  p.serverPublicKey = QStringLiteral("c2VydmVyLXB1YmxpYy1rZXktMzItYnl0ZXMtbG9uZyE=");
  p.tunnelIp = QStringLiteral("10.8.0.%1/32").arg(priority % 250);
  p.dns = QStringLiteral("10.8.0.1");
  p.allowedIps = QStringLiteral("0.0.0.0/0");
  return p;
}

MultiProfileConnectResponse testOffer(QVector<ConnectionProfile> profiles) {
  MultiProfileConnectResponse r;
  r.profiles = std::move(profiles);
  r.connectionId = QStringLiteral("conn-1");
  r.serverName = QStringLiteral("Bogotá 1");
  r.serverCountry = QStringLiteral("CO");
  return r;
}

ConnectionConfig testLegacyConfig(std::optional<QStringList> fallbackChain) {
  ConnectionConfig c;
  c.name = QStringLiteral("Lima 2");
  c.country = QStringLiteral("PE");
  c.tunnelIp = QStringLiteral("10.9.0.2");
  c.connectionId = QStringLiteral("conn-legacy");
  c.tunnelConfig.serverAddress = QStringLiteral("203.0.113.20");
  c.tunnelConfig.serverPort = 51820;
  c.tunnelConfig.tunnelIp = QStringLiteral("10.9.0.2/32");
  // Passed on as given, so no chain (nullopt) stays distinct from an empty one.
  c.fallbackChain = std::move(fallbackChain);
  return c;
}

namespace {
// Fills both keys with one repeated byte, so a test can tell which pair was used: n = 1 gives a
// private key of 32 bytes of 1 and a public key of 32 bytes of 101. The public key is not derived
// from the private one.
Result<X25519KeyPair> numberedPair(int n) {
  X25519KeyPair pair;
  pair.privateKey = QByteArray(32, static_cast<char>(n));
  pair.publicKey = QByteArray(32, static_cast<char>(100 + n));
  return Success{pair};
}
}  // namespace

namespace {
std::map<VpnProtocol, std::shared_ptr<FakeTunnelEngine>> makeEngines(Scheduler& scheduler) {
  std::map<VpnProtocol, std::shared_ptr<FakeTunnelEngine>> out;
  out[VpnProtocol::wireguard] = std::make_shared<FakeTunnelEngine>(scheduler, QStringLiteral("wireguard"));
  out[VpnProtocol::amneziaWg] = std::make_shared<FakeTunnelEngine>(scheduler, QStringLiteral("amneziawg"));
  out[VpnProtocol::websocket] = std::make_shared<FakeTunnelEngine>(scheduler, QStringLiteral("websocket"));
  return out;
}
}  // namespace

ConnectionHarness::ConnectionHarness()
    : engines(makeEngines(scheduler)),
      resolver([this](VpnProtocol p) { return std::static_pointer_cast<TunnelEngine>(engines.at(p)); }),
      healthMonitor(scheduler,
                    [p = probe, this](QString host, int, Millis) -> QCoro::Task<ProbeOutcome> {
                      // Logged before the delay, so a probe that is still waiting already shows up
                      // in hosts. The outcome is read after it, so a test can change the answer
                      // meanwhile.
                      p->hosts << host;
                      if (p->delay.count() > 0) co_await scheduler.sleep(p->delay);
                      co_return p->outcome;
                    }),
      multiNegotiator(resolver, keys, scheduler),
      // The single-profile negotiator drives the engine the resolver holds under wireguard.
      legacyNegotiator(resolver.resolve(VpnProtocol::wireguard), configCache, scheduler) {

  // Built in the body because repository and connectivity are declared after the negotiators and
  // do not exist until the whole initializer list has run.
  manager = std::make_unique<ConnectionManager>(ConnectionManagerDeps{
      .repository = repository,
      .configCache = configCache,
      .resolver = resolver,
      .healthMonitor = healthMonitor,
      .keyStorage = keys,
      .multiNegotiator = multiNegotiator,
      .legacyNegotiator = legacyNegotiator,
      .scheduler = scheduler,
      .isSignedIn = [this] { return signedIn; },
      .reRegisterDevice = [this]() -> QCoro::Task<std::optional<QString>> {
        ++reRegistrations;
        co_return reRegisteredId;
      },
      .recordFunnelStep = [this](PasoDelEmbudo paso) -> QCoro::Task<void> {
        funnel << paso;
        co_return;
      },
      .connectivity = &connectivity,
      .autoUpgradeTransport = [this] { return autoUpgrade; },
      .engineCoverage = {},
      .makeKeyPair = [this] { return numberedPair(++keyPairsMade); },
  });
  recording = manager->stateStream().subscribe([this](const ConnectionState& s) { published.push_back(s); });
}

ConnectionHarness::~ConnectionHarness() {
  // Work queued on the event loop still refers to this harness: let it finish first.
  ManualScheduler::drainEventLoop();
  // The recording callback writes to published, so it is dropped before the manager goes. The
  // second drain runs what the manager's teardown queued while the other members still exist.
  recording.reset();
  manager.reset();
  ManualScheduler::drainEventLoop();
}

QCoro::Task<Result<void>> ConnectionHarness::connect(bool preserve) {
  return manager->connect(QStringLiteral("device-1"), QStringLiteral("device-public"),
                          {std::nullopt, std::nullopt, preserve});
}

std::vector<TunnelStatus> ConnectionHarness::statuses() const {
  std::vector<TunnelStatus> out;
  for (const auto& s : published) {
    // Only adjacent repeats collapse: connecting, connecting, connected, connecting becomes
    // connecting, connected, connecting.
    if (out.empty() || out.back() != s.status) out.push_back(s.status);
  }
  return out;
}

}  // namespace tarnek::testing
