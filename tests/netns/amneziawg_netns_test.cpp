// The AmneziaWG engine against a plain wireguard-go peer, through the test-only stand-in for
// its program (which checks the obfuscation values, then raises plain WireGuard). The engine
// runs re-executed inside the client namespace.

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include "netns/lab_amneziawg.h"
#include "netns/lab_connect.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

TunnelConfig labAwgConfig() {
  TunnelConfig c;
  c.serverAddress = QStringLiteral("10.201.0.2");
  c.serverPort = 51820;
  c.serverPublicKey = env("TARNEK_PEER_PUBLIC");
  c.privateKey = env("TARNEK_CLIENT_PRIVATE");
  c.tunnelIp = QStringLiteral("10.8.0.2/32");
  c.dns = QStringLiteral("10.8.0.1");
  c.allowedIps = kTunnelRange;
  c.persistentKeepalive = 5;
  c.obfuscation = ObfuscationConfig{4, 40, 70, 0, 0, 1, 2, 3, 4};
  return c;
}

const QStringList kNineLines = {QStringLiteral("Jc = 4"), QStringLiteral("Jmin = 40"), QStringLiteral("Jmax = 70"),
                                QStringLiteral("S1 = 0"), QStringLiteral("S2 = 0"),    QStringLiteral("H1 = 1"),
                                QStringLiteral("H2 = 2"), QStringLiteral("H3 = 3"),    QStringLiteral("H4 = 4")};

// A file that cannot be opened reads as empty, so a check that some text is absent proves nothing
// until the result is known to be non-empty.
QString readText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Also used after a failed connect, where no disconnect follows: the engine has to clean up by
// itself. The checks do not abort, so one call reports every leftover.
void expectNothingLeft(const LabAmneziaWg& awg) {
  EXPECT_FALSE(LabAmneziaWg::interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(awg.host->configPath())) << "configuration file gone";
  EXPECT_FALSE(QFileInfo::exists(LabAmneziaWg::standinCopy())) << "the program's copy gone";
}

// The lab's peer admitting a fresh client key; `extra` gets that key and the stand-in's
// environment for the client helper.
void startPeerForStandin(LabPeer& peer, QMap<QString, QString>& extra) {
  // Key generation reports trouble as a test failure. Returning then leaves the peer unstarted and
  // `extra` unfilled, and since a return here does not end the calling test, callers check
  // HasFailure again.
  const auto [clientPrivate, clientPublic] = wgKeyPair();
  if (::testing::Test::HasFailure()) return;
  peer.start(clientPublic);
  // Assigns the whole map, so the private key has to be inserted after it.
  extra = standinEnvironment(peer.lab);
  extra.insert(QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate);
}

Result<void> connectLab(const LabAmneziaWg& awg, TunnelConfig c) {
  return tarnek::testing::waitFor(awg.engine->connect(std::move(c)), 60000);
}

}  // namespace

// Child role: the engine inside the client namespace, one scenario per TARNEK_EXPECT.
TEST(ChildRoleNetns, AmneziaWgClient) {
  // The parent test runs this one again in the client namespace with the role set; in an ordinary
  // run of the binary it skips.
  if (env(kRole) != QLatin1String("awg")) GTEST_SKIP() << "helper role only";
  // The scenarios raise and delete network interfaces, which must not happen in the machine's own
  // namespace.
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  const LabAmneziaWg awg = labAmneziaWg();
  ASSERT_TRUE(awg.host) << awg.whyNot.toStdString();
  const QString expect = env("TARNEK_EXPECT");

  if (expect == QLatin1String("badvalue")) {
    TunnelConfig c = labAwgConfig();
    // 80 is above the Jmax of 70 that labAwgConfig sets, while its own 40 is within it.
    c.obfuscation->jmin = 80;
    const Result<void> r = connectLab(awg, c);
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.error().code(), QStringLiteral("AWG_INSTALL_FAILED"));
    EXPECT_EQ(r.error().message(), QStringLiteral("amneziawg: Jmin must not be greater than Jmax"));
    EXPECT_EQ(awg.engine->currentStatus(), TunnelStatus::failed);
    expectNothingLeft(awg);
  } else if (expect == QLatin1String("timeout")) {
    QElapsedTimer clock;
    clock.start();
    const Result<void> r = connectLab(awg, labAwgConfig());
    ASSERT_TRUE(r.isFailure());
    EXPECT_EQ(r.error().code(), QStringLiteral("AWG_HANDSHAKE_TIMEOUT"));
    // The clock started before connect, so an earlier failure would mean the engine gave up
    // without waiting for the handshake.
    EXPECT_GE(clock.elapsed(), 8000);
    expectNothingLeft(awg);
  } else {
    std::vector<ByteStats> stats;
    // Subscribed before connecting so that the first samples are kept.
    auto sub = awg.engine->statsStream().subscribe([&](const ByteStats& s) { stats.push_back(s); });
    const Result<void> r = connectLab(awg, labAwgConfig());
    ASSERT_TRUE(r.isSuccess()) << r.error().toString().toStdString();
    EXPECT_EQ(awg.engine->currentStatus(), TunnelStatus::connected);

    // The file is 0600, root's, with the nine lines; the program's copy has none of them.
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in place of the file would fail the mode
    // check. The mask 07777 covers the setuid, setgid and sticky bits as well.
    ASSERT_EQ(::lstat(QFile::encodeName(awg.host->configPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, 0u);
    const QString text = readText(awg.host->configPath());
    const QString copy = readText(LabAmneziaWg::standinCopy());
    ASSERT_FALSE(copy.isEmpty());
    // The newline keeps "Jmin = 40" from matching "Jmin = 400". For the copy only the key counts:
    // "Jc = 4" is cut to "Jc =", so the setting must be absent whatever its value.
    for (const QString& line : kNineLines) {
      EXPECT_TRUE(text.contains(line + u'\n')) << line.toStdString();
      EXPECT_FALSE(copy.contains(line.section(u' ', 0, 0) + QStringLiteral(" ="))) << line.toStdString();
    }
    // labAwgConfig does name a DNS server, so this shows that the line was left out of the copy.
    EXPECT_FALSE(copy.contains(QStringLiteral("DNS")));

    // Traffic through the tunnel, and counters that rise.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(awg.target), 10000));
    // Leaves time for at least two samples; with one, front and back would be the same and the
    // comparison between them would prove nothing.
    tarnek::testing::waitFor(Scheduler::system().sleep(Millis(4500)));
    ASSERT_GE(stats.size(), 2u);
    EXPECT_GT(stats.back().bytesIn, 0);
    EXPECT_GT(stats.back().bytesOut, 0);
    EXPECT_GE(stats.back().bytesIn, stats.front().bytesIn);

    // The interface vanishes: disconnected on the second failed check, at most 12 s later.
    std::vector<TunnelStatus> statuses;
    // Subscribed only now, so the statuses of the connect above are not collected and the list can
    // be compared exactly.
    auto watch = awg.engine->statusStream().subscribe([&](const TunnelStatus& s) { statuses.push_back(s); });
    must({QStringLiteral("ip"), QStringLiteral("link"), QStringLiteral("del"), clientAmneziaWgInterface()});
    QElapsedTimer clock;
    clock.start();
    // Waits for any status other than connected, so a wrong one such as failed ends the wait at
    // once and is reported by the comparison below.
    ASSERT_TRUE(tarnek::testing::spinUntil([&] { return awg.engine->currentStatus() != TunnelStatus::connected; },
                                           15000));
    EXPECT_GE(clock.elapsed(), 5000) << "one failed check is not enough";
    EXPECT_EQ(statuses, std::vector{TunnelStatus::disconnected});
    // The wait that follows is as long as the one that had to yield samples earlier, so a timer
    // still running would raise the count.
    const size_t published = stats.size();
    tarnek::testing::waitFor(Scheduler::system().sleep(Millis(4500)));
    EXPECT_EQ(stats.size(), published) << "statistics stopped";

    // Reconnect, then disconnect: nothing left.
    const Result<void> again = connectLab(awg, labAwgConfig());
    // The same engine object is used again: losing the interface must not keep it from connecting.
    ASSERT_TRUE(again.isSuccess()) << again.error().toString().toStdString();
    EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(awg.target), 10000));
    tarnek::testing::waitFor(awg.engine->disconnect(), 30000);
    EXPECT_EQ(awg.engine->currentStatus(), TunnelStatus::disconnected);
    expectNothingLeft(awg);
  }
  awg.engine->dispose();
}

TEST(NetnsAmneziaWg, ConnectsCountsDropsAndCleansUp) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  LabPeer peer;
  QMap<QString, QString> extra;
  startPeerForStandin(peer, extra);
  ASSERT_FALSE(::testing::Test::HasFailure());
  // Both scenarios run before the drop rule goes in, because "up" needs answers from the peer. The
  // rule is not taken out again, so "timeout" has to come last.
  for (const char* scenario : {"up", "badvalue"}) {
    extra.insert(QStringLiteral("TARNEK_EXPECT"), QString::fromLatin1(scenario));
    peer.expectClientPasses(QStringLiteral("awg"), QStringLiteral("AmneziaWgClient"), extra);
  }
  // The peer now drops every packet: no return traffic.
  must(peer.lab.in(peer.lab.peerNs, {QStringLiteral("nft"), QStringLiteral("add table inet tkdrop")}));
  // The chain holds no rules, so its drop policy decides for every packet that reaches the peer's
  // input hook.
  must(peer.lab.in(peer.lab.peerNs, {QStringLiteral("nft"), QStringLiteral("add chain inet tkdrop in { type filter "
                                                                           "hook input priority 0 ; policy drop ; }")}));
  extra.insert(QStringLiteral("TARNEK_EXPECT"), QStringLiteral("timeout"));
  peer.expectClientPasses(QStringLiteral("awg"), QStringLiteral("AmneziaWgClient"), extra);
}

// Child role: the connection manager with only an AmneziaWG port on offer.
TEST(ChildRoleNetns, AmneziaWgManagerClient) {
  if (env(kRole) != QLatin1String("awg-manager")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  const LabAmneziaWg awg = labAmneziaWg();
  ASSERT_TRUE(awg.host) << awg.whyNot.toStdString();

  // Declared before the rig, which is given its address, so it outlives the rig.
  QStringList asked;
  tarnek::testing::ConnectRig rig{
      labRigSetupFor({{VpnProtocol::amneziaWg, awg.engine}}, awg.target, {{"amneziawg", 51820}}, &asked)};
  // An empty string means the rig is ready; otherwise it says why not.
  const QString why = rig.prepare();
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();

  // Declared after the rig whose container supplies its dependencies, so it is destroyed first.
  ConnectionManager manager(labManagerDeps(*rig.container));

  const Result<void> connected = tarnek::testing::waitFor(manager.connect(rig.deviceId, rig.devicePublicKey), 60000);
  ASSERT_TRUE(connected.isSuccess()) << connected.error().toString().toStdString();
  EXPECT_EQ(manager.currentState().protocol, VpnProtocol::amneziaWg);
  EXPECT_EQ(manager.currentState().status, TunnelStatus::connected);
  EXPECT_EQ(awg.engine->currentStatus(), TunnelStatus::connected);
  // Comparing whole lists checks two things: a single connect request was sent, and it carried the
  // lab's client key.
  EXPECT_EQ(rig.sentKeys(QStringLiteral("/connect/multi-profile")), QStringList{labClientPublicKey()});
  // labAwgConfig is not used in this test, so the value can only have come by way of the offered
  // profile.
  EXPECT_TRUE(readText(awg.host->configPath()).contains(QStringLiteral("Jmax = 70\n")))
      << "the profile's obfuscation reached the file";
  EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(awg.target), 10000));

  tarnek::testing::waitFor(manager.disconnect(), 30000);
  EXPECT_EQ(manager.currentState().status, TunnelStatus::disconnected);
  expectNothingLeft(awg);
}

// Needs no TARNEK_EXPECT, since the manager's child role has a single scenario.
TEST(NetnsAmneziaWg, ConnectionManagerConnectsOverAmneziaWgAndDisconnects) {
  if (const std::string why = parentSkipReason(); !why.empty()) GTEST_SKIP() << why;
  LabPeer peer;
  QMap<QString, QString> extra;
  startPeerForStandin(peer, extra);
  ASSERT_FALSE(::testing::Test::HasFailure());
  peer.expectClientPasses(QStringLiteral("awg-manager"), QStringLiteral("AmneziaWgManagerClient"), extra);
}
