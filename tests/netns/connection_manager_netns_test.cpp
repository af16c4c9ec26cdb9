// The connection manager with the real WireGuard engine against a wireguard-go peer: the
// stand-in runs inside the client namespace on loopback and hands out the peer's veth address
// and key; the usable-tunnel probe and the health probe target the peer's in-tunnel address.

#include "core/platform/x25519.h"
#include "netns/lab_connect.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

// Child role: the manager, the stand-in and the engine inside the client namespace.
TEST(ChildRoleNetns, ManagerClient) {
  if (env(kRole) != QLatin1String("manager")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  const LabWireGuard wg = labWireGuard();
  ASSERT_TRUE(wg.plugin) << wg.whyNot.toStdString();

  QStringList asked;
  tarnek::testing::ConnectRig rig{labRigSetup(wg, &asked)};
  const QString why = rig.prepare();
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();

  AppContainer& c = *rig.container;
  ConnectionManager manager(labManagerDeps(c));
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
  EXPECT_EQ(wg.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_TRUE(wg.plugin->interfaceExists());
  EXPECT_EQ(rig.sentKeys(QStringLiteral("/connect/multi-profile")), QStringList{labClientPublicKey()});

  // Traffic through the tunnel; health watched on the endpoint's probe port, and healthy.
  EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(wg.target), 10000));
  std::vector<TransportHealthStatus> health;
  Subscription healthWatch = c.transportHealthMonitor().healthStream().subscribe(
      [&](const TransportHealthStatus& h) { health.push_back(h); });
  ASSERT_TRUE(tarnek::testing::spinUntil([&] { return !asked.isEmpty(); }, 10000));
  EXPECT_EQ(asked.front(), QStringLiteral("10.201.0.2:9090"));
  EXPECT_EQ(manager.currentState().status, TunnelStatus::connected);

  tarnek::testing::waitFor(manager.disconnect(), 30000);
  EXPECT_EQ(manager.currentState().status, TunnelStatus::disconnected);
  EXPECT_EQ(wg.engine->currentStatus(), TunnelStatus::disconnected);
  EXPECT_FALSE(wg.plugin->interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(wg.plugin->configPath())) << "configuration file gone";
  EXPECT_EQ(rig.service.requestsTo("POST", QStringLiteral("/disconnect")).size(), 1u);
  for (const auto& h : health) EXPECT_TRUE(h.isHealthy);
  healthWatch.reset();
  recording.reset();
}

TEST(NetnsConnectionManager, ConnectsThroughARealPeerAndDisconnects) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  const auto [clientPrivate, clientPublic] = wgKeyPair();
  ASSERT_FALSE(::testing::Test::HasFailure());
  LabPeer peer;
  peer.start(clientPublic);
  ASSERT_FALSE(::testing::Test::HasFailure());
  peer.expectClientPasses(QStringLiteral("manager"), QStringLiteral("ManagerClient"),
                          {{QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate}});
}
