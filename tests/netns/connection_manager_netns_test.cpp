// The connection manager with the real WireGuard engine against a wireguard-go peer: the
// stand-in runs inside the client namespace on loopback and hands out the peer's veth address
// and key; the usable-tunnel probe and the health probe target the peer's in-tunnel address.

#include <QTcpSocket>

#include "core/platform/x25519.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "integration/connect_rig.h"
#include "netns/netns_lab.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

// The stand-in's seed with one server: the peer at its veth address, WireGuard only.
json::Json labSeed(const QString& peerPublic) {
  json::Json seed = dev::DevState::readSeedFile(dev::DevService::defaultSeedFile()).value_or(json::Json::object());
  json::Json server = {{"id", "lab-1"},          {"name", "Lab 1"},      {"country_code", "US"},
                       {"country_name", "Lab"},  {"city", "Lab"},        {"load_percent", 1},
                       {"status", "online"},     {"ip", "10.201.0.2"},   {"public_key", peerPublic.toStdString()},
                       {"dns", "10.8.0.1"},      {"ports", {{"wireguard", 51820}}}};
  seed["servers"] = json::Json::array({server});
  return seed;
}

}  // namespace

// Child role: the manager, the stand-in and the engine inside the client namespace.
TEST(NetnsHelper, ManagerClient) {
  if (env(kRole) != QLatin1String("manager")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  QString whyNot;
  LinuxWgQuickPlugin::Options po;
  po.configRoot = env("TARNEK_CONFIG_ROOT");
  auto plugin = LinuxWgQuickPlugin::create(po, &whyNot);
  ASSERT_TRUE(plugin) << whyNot.toStdString();
  const ConnectivityProbeTarget target{env("TARNEK_HTTP_HOST"), env("TARNEK_HTTP_PORT").toUShort()};
  WireGuardPluginEngine::Options eo;
  eo.probe = [target] { return probeConnectivity(target); };
  auto wireguard = std::make_shared<WireGuardPluginEngine>(plugin, std::make_shared<LinuxWireGuardHostTools>(plugin), eo);

  QStringList asked;
  const TcpProbe realProbe = qtTcpProbe(Scheduler::system());
  tarnek::testing::ConnectRig rig{
      {.seed = labSeed(env("TARNEK_PEER_PUBLIC")),
       .makeEngine = [wireguard](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
         if (p == VpnProtocol::wireguard) return wireguard;
         return std::make_shared<UnavailableTunnelEngine>(QStringLiteral("not offered by the lab"));
       },
       // Asked about the server's probe port; answers from a real TCP connect through the tunnel.
       .healthProbe = [&asked, realProbe, target](QString host, int port, Millis limit) -> QCoro::Task<ProbeOutcome> {
         asked << QStringLiteral("%1:%2").arg(host).arg(port);
         return realProbe(target.host, target.port, limit);
       }}};
  const QString why = rig.prepare();
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();

  // The session key the peer already knows.
  const QByteArray clientPrivate = QByteArray::fromBase64(env("TARNEK_CLIENT_PRIVATE").toLatin1());
  AppContainer& c = *rig.container;
  ConnectionManagerDeps deps{c.connectionRepository(),  c.configCache(),        c.tunnelEngineResolver(),
                             c.transportHealthMonitor(), c.secureKeyStorage(),  c.multiTransportNegotiator(),
                             c.connectionNegotiator(),   c.scheduler()};
  deps.isSignedIn = [&c] { return c.authRepository().isAuthenticated(); };
  deps.makeKeyPair = [clientPrivate]() -> Result<X25519KeyPair> {
    return Success{X25519KeyPair{clientPrivate, x25519PublicKey(clientPrivate).value_or(QByteArray())}};
  };
  ConnectionManager manager(std::move(deps));
  std::vector<ConnectionState> states;
  Subscription recording = manager.stateStream().subscribe([&](const ConnectionState& s) { states.push_back(s); });

  const Result<void> connected = tarnek::testing::waitFor(manager.connect(rig.deviceId, rig.devicePublicKey), 60000);
  ASSERT_TRUE(connected.isSuccess()) << connected.error().toString().toStdString();
  const auto seen = tarnek::testing::distinctStatuses(states);
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.front(), TunnelStatus::connecting);
  EXPECT_EQ(seen.back(), TunnelStatus::connected);
  EXPECT_NE(std::find(seen.begin(), seen.end(), TunnelStatus::negotiating), seen.end());
  EXPECT_EQ(manager.currentState().serverName, QStringLiteral("Lab 1"));
  EXPECT_EQ(manager.currentState().protocol, VpnProtocol::wireguard);
  EXPECT_EQ(wireguard->currentStatus(), TunnelStatus::connected);
  EXPECT_TRUE(plugin->interfaceExists());
  EXPECT_EQ(rig.sentKeys(QStringLiteral("/connect/multi-profile")),
            QStringList{QString::fromLatin1(x25519PublicKey(clientPrivate).value_or(QByteArray()).toBase64())});

  // Traffic through the tunnel; health watched on the endpoint's probe port, and healthy.
  EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(target), 10000));
  std::vector<TransportHealthStatus> health;
  Subscription healthWatch = c.transportHealthMonitor().healthStream().subscribe(
      [&](const TransportHealthStatus& h) { health.push_back(h); });
  ASSERT_TRUE(tarnek::testing::spinUntil([&] { return !asked.isEmpty(); }));
  EXPECT_EQ(asked.front(), QStringLiteral("10.201.0.2:9090"));
  EXPECT_EQ(manager.currentState().status, TunnelStatus::connected);

  tarnek::testing::waitFor(manager.disconnect(), 30000);
  EXPECT_EQ(manager.currentState().status, TunnelStatus::disconnected);
  EXPECT_EQ(wireguard->currentStatus(), TunnelStatus::disconnected);
  EXPECT_FALSE(plugin->interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(plugin->configPath())) << "configuration file gone";
  EXPECT_EQ(rig.service.requestsTo("POST", QStringLiteral("/disconnect")).size(), 1u);
  for (const auto& h : health) EXPECT_TRUE(h.isHealthy);
  healthWatch.reset();
  recording.reset();
}

TEST(NetnsConnectionManager, ConnectsThroughARealPeerAndDisconnects) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  lab.bringUp();
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto [peerPrivate, peerPublic] = wgKeyPair();
  const auto [clientPrivate, clientPublic] = wgKeyPair();
  ASSERT_FALSE(::testing::Test::HasFailure());
  // The stand-in hands out tunnel addresses from 10.8.0.0/24.
  ASSERT_TRUE(lab.writePeerConf(peerPrivate, clientPublic, QStringLiteral("10.8.0.1/24"), QStringLiteral("10.8.0.0/24")));
  const ToolRun up = lab.peerUp();
  ASSERT_EQ(up.exitCode, 0) << up.output.toStdString();
  lab.startHttp(QStringLiteral("10.8.0.1"), QStringLiteral("8080"));

  const QMap<QString, QString> clientEnv{{QString::fromLatin1(kRole), QStringLiteral("manager")},
                                         {QStringLiteral("TARNEK_CONFIG_ROOT"), lab.dir.path() + QStringLiteral("/client")},
                                         {QStringLiteral("TARNEK_HTTP_HOST"), QStringLiteral("10.8.0.1")},
                                         {QStringLiteral("TARNEK_HTTP_PORT"), QStringLiteral("8080")},
                                         {QStringLiteral("TARNEK_PEER_PUBLIC"), peerPublic},
                                         {QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate}};
  const QString self = QCoreApplication::applicationFilePath();
  const ToolRun client =
      run(lab.in(lab.clientNs, {self, QStringLiteral("--gtest_filter=NetnsHelper.ManagerClient")}), clientEnv, {}, 150000);
  EXPECT_EQ(client.exitCode, 0) << client.output.toStdString();
  EXPECT_TRUE(client.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << client.output.toStdString();
}
