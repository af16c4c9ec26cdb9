// Real WireGuard peer: two network namespaces joined by a veth pair, a wireguard-go peer in one,
// the engine (re-executed under `ip netns exec`) in the other. Needs root and the tools.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "core/async/scheduler.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "netns/netns_lab.h"
#include "support/fake_wireguard_plugin.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

// Child role: a plain HTTP server answering 204, inside the peer namespace.
TEST(ChildRoleNetns, HttpServer) {
  // A plain run of the whole binary has no such role and skips this test. That matters because the
  // loop at its end never returns, so a child started in this role runs until it is ended from
  // outside.
  if (env(kRole) != QLatin1String("http")) GTEST_SKIP() << "helper role only";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress(env("TARNEK_HTTP_HOST")), env("TARNEK_HTTP_PORT").toUShort()));
  answerNoContent(server);
  std::puts("ready");
  // A piped stdout is buffered and the loop below never returns, so without the flush the line
  // could stay unseen in this process.
  std::fflush(stdout);
  for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 200);
}

// Child role: the engine inside the client namespace.
TEST(ChildRoleNetns, EngineClient) {
  if (env(kRole) != QLatin1String("client")) GTEST_SKIP() << "helper role only";
  // Checked before the plugin exists, so a child started outside a test namespace stops before it
  // can bring up a tunnel there.
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  QString whyNot;
  LinuxWgQuickPlugin::Options po;
  po.configRoot = env("TARNEK_CONFIG_ROOT");
  po.interfaceName = clientWireGuardInterface();
  auto plugin = LinuxWgQuickPlugin::create(po, &whyNot);
  ASSERT_TRUE(plugin) << whyNot.toStdString();
  WireGuardPluginEngine::Options eo;
  // The probe asks the peer's address inside the tunnel, so it succeeds only when packets really
  // cross it. The same target serves for the traffic further down.
  ConnectivityProbeTarget target{env("TARNEK_HTTP_HOST"), env("TARNEK_HTTP_PORT").toUShort()};
  eo.probe = [target] { return probeConnectivity(target); };
  auto engine = std::make_shared<WireGuardPluginEngine>(plugin, std::make_shared<LinuxWireGuardHostTools>(plugin), eo);

  TunnelConfig c = tarnek::testing::sampleWireGuardConfig();
  c.serverAddress = env("TARNEK_PEER_ENDPOINT");
  c.serverPublicKey = env("TARNEK_PEER_PUBLIC");
  c.privateKey = env("TARNEK_CLIENT_PRIVATE");
  c.persistentKeepalive = 5;

  std::vector<ByteStats> stats;
  // Subscribed before connecting, so stats.front() is the earliest sample of this connection.
  auto sub = engine->statsStream().subscribe([&](const ByteStats& s) { stats.push_back(s); });
  const Result<void> result = tarnek::testing::waitFor(engine->connect(c), 40000);
  if (env("TARNEK_EXPECT") == QLatin1String("timeout")) {
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), QStringLiteral("TUNNEL_HANDSHAKE_TIMEOUT"));
  } else {
    ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
    EXPECT_EQ(engine->currentStatus(), TunnelStatus::connected);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(plugin->configPath()).constData(), &st), 0);
    // The mask strips the file type bits, so 0100600 becomes 0600. Only the owner may read the
    // file, since a WireGuard configuration holds the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Traffic through the tunnel, then counters that rise.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(target), 10000));
    // Leaves time for a second sample. With just one, front and back would be the same element and
    // comparing them would prove nothing.
    tarnek::testing::waitFor(Scheduler::system().sleep(Millis(3500)));
    ASSERT_GE(stats.size(), 2u);
    EXPECT_GT(stats.back().bytesIn, 0);
    // Equality is allowed because the first sample may already count earlier replies.
    EXPECT_GE(stats.back().bytesIn, stats.front().bytesIn);
    EXPECT_GT(stats.back().bytesOut, 0);
  }
  // Both outcomes come through here, so a failed handshake must also leave no interface and no
  // file behind.
  tarnek::testing::waitFor(engine->disconnect(), 30000);
  EXPECT_FALSE(plugin->interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(plugin->configPath())) << "configuration file gone";
  engine->dispose();
}

TEST(NetnsWireGuard, RealPeerUpUsableCountedAndDown) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  NetnsLab lab;
  lab.bringUp();
  // A fatal assertion inside a helper ends only that helper, so the test has to look for failures
  // itself before going on.
  ASSERT_FALSE(::testing::Test::HasFailure());
  const auto [peerPrivate, peerPublic] = wgKeyPair();
  const auto [clientPrivate, clientPublic] = wgKeyPair();
  ASSERT_FALSE(::testing::Test::HasFailure());

  ASSERT_TRUE(lab.writePeerConf(peerPrivate, clientPublic, QStringLiteral("10.77.0.1/24"), QStringLiteral("10.77.0.2/32")));
  const ToolRun up = lab.peerUp();
  ASSERT_EQ(up.exitCode, 0) << up.output.toStdString();
  lab.startHttp(QStringLiteral("10.77.0.1"), QStringLiteral("8080"));
  const QString self = QCoreApplication::applicationFilePath();

  QMap<QString, QString> clientEnv{{QString::fromLatin1(kRole), QStringLiteral("client")},
                                   {QStringLiteral("TARNEK_CONFIG_ROOT"), lab.dir.path() + QStringLiteral("/client")},
                                   {QStringLiteral("TARNEK_HTTP_HOST"), QStringLiteral("10.77.0.1")},
                                   {QStringLiteral("TARNEK_HTTP_PORT"), QStringLiteral("8080")},
                                   {QStringLiteral("TARNEK_PEER_ENDPOINT"), QStringLiteral("10.201.0.2")},
                                   {QStringLiteral("TARNEK_PEER_PUBLIC"), peerPublic},
                                   {QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate},
                                   {QStringLiteral("TARNEK_EXPECT"), QStringLiteral("up")}};
  const QStringList clientArgv = lab.in(lab.clientNs, {self, QStringLiteral("--gtest_filter=ChildRoleNetns.EngineClient")});
  // The limit exceeds the child's own waits, 40 + 3 × 10 + 3.5 + 30 = 103.5 s, so a stuck step is
  // reported by the child itself.
  const ToolRun client = run(clientArgv, clientEnv, {}, 120000);
  EXPECT_EQ(client.exitCode, 0) << client.output.toStdString();
  // A skipped test also exits with 0 but prints "0 tests" as passed, so this line proves that the
  // client role really ran.
  EXPECT_TRUE(client.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << client.output.toStdString();

  // The peer now drops every packet: the handshake never completes.
  must(lab.in(lab.peerNs, {QStringLiteral("nft"), QStringLiteral("add table inet tkdrop")}));
  // The chain has no rules, so its drop policy decides for everything arriving in the peer
  // namespace, IPv4 and IPv6 alike. Its table has to exist first.
  must(lab.in(lab.peerNs, {QStringLiteral("nft"),
                           QStringLiteral("add chain inet tkdrop in { type filter hook input priority 0 ; policy drop ; }")}));
  // Nothing else in the environment changes, so the drop policy alone explains the different
  // outcome. The child expects the timeout and still passes.
  clientEnv[QStringLiteral("TARNEK_EXPECT")] = QStringLiteral("timeout");
  const ToolRun dropped = run(clientArgv, clientEnv, {}, 120000);
  EXPECT_EQ(dropped.exitCode, 0) << dropped.output.toStdString();
  EXPECT_TRUE(dropped.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << dropped.output.toStdString();
}
