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
#include "support/fake_wireguard_plugin.h"
#include "support/task_probe.h"

using namespace tarnek;

namespace {

QString env(const char* name) { return qEnvironmentVariable(name); }

struct ToolRun {
  int exitCode = -1;
  QString output;
};

ToolRun run(const QStringList& argv, const QMap<QString, QString>& extraEnv = {}, const QByteArray& input = {},
        int limitMs = 60000) {
  QProcess p;
  auto e = QProcessEnvironment::systemEnvironment();
  for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) e.insert(it.key(), it.value());
  p.setProcessEnvironment(e);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(argv.first(), argv.mid(1));
  if (!p.waitForStarted(5000)) return {};
  if (!input.isEmpty()) p.write(input);
  p.closeWriteChannel();
  if (!p.waitForFinished(limitMs)) {
    p.kill();
    p.waitForFinished(2000);
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAll())};
}

QString must(const QStringList& argv, const QByteArray& input = {}) {
  const ToolRun r = run(argv, {}, input);
  EXPECT_EQ(r.exitCode, 0) << argv.join(u' ').toStdString() << ": " << r.output.toStdString();
  return r.output.trimmed();
}

// Everything the parent made, removed in reverse even when an assertion fails.
struct NetnsLab {
  QString tag = QStringLiteral("%1%2").arg(::getpid() % 100000).arg(::rand() % 1000);
  QString clientNs = QStringLiteral("tkc") + tag;
  QString peerNs = QStringLiteral("tkp") + tag;
  QString vethClient = QStringLiteral("tkva") + tag;
  QString vethPeer = QStringLiteral("tkvb") + tag;
  QTemporaryDir dir;
  QString peerConf;
  std::unique_ptr<QProcess> http;

  ~NetnsLab() {
    if (http) {
      ::kill(static_cast<pid_t>(http->processId()), SIGTERM);
      if (!http->waitForFinished(3000)) http->kill();
      http->waitForFinished(2000);
    }
    if (!peerConf.isEmpty()) run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), peerNs,
                                  QStringLiteral("wg-quick"), QStringLiteral("down"), peerConf});
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), clientNs});
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), peerNs});
  }
  QStringList in(const QString& ns, QStringList argv) const {
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns} + argv;
  }
};

const char* kRole = "TARNEK_NETNS_ROLE";

}  // namespace

// Child role: a plain HTTP server answering 204, inside the peer namespace.
TEST(NetnsHelper, HttpServer) {
  if (env(kRole) != QLatin1String("http")) GTEST_SKIP() << "helper role only";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress(env("TARNEK_HTTP_HOST")), env("TARNEK_HTTP_PORT").toUShort()));
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (auto* s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        if (s->readAll().isEmpty()) return;
        s->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  std::puts("ready");
  std::fflush(stdout);
  for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 200);
}

// Child role: the engine inside the client namespace.
TEST(NetnsHelper, EngineClient) {
  if (env(kRole) != QLatin1String("client")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  QString whyNot;
  LinuxWgQuickPlugin::Options po;
  po.configRoot = env("TARNEK_CONFIG_ROOT");
  auto plugin = LinuxWgQuickPlugin::create(po, &whyNot);
  ASSERT_TRUE(plugin) << whyNot.toStdString();
  WireGuardPluginEngine::Options eo;
  ConnectivityProbeTarget target{env("TARNEK_HTTP_HOST"), env("TARNEK_HTTP_PORT").toUShort()};
  eo.probe = [target] { return probeConnectivity(target); };
  auto engine = std::make_shared<WireGuardPluginEngine>(plugin, std::make_shared<LinuxWireGuardHostTools>(plugin), eo);

  TunnelConfig c = tarnek::testing::sampleWireGuardConfig();
  c.serverAddress = env("TARNEK_PEER_ENDPOINT");
  c.serverPublicKey = env("TARNEK_PEER_PUBLIC");
  c.privateKey = env("TARNEK_CLIENT_PRIVATE");
  c.persistentKeepalive = 5;

  std::vector<ByteStats> stats;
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
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Traffic through the tunnel, then counters that rise.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(tarnek::testing::waitFor(probeConnectivity(target), 10000));
    tarnek::testing::waitFor(Scheduler::system().sleep(Millis(3500)));
    ASSERT_GE(stats.size(), 2u);
    EXPECT_GT(stats.back().bytesIn, 0);
    EXPECT_GE(stats.back().bytesIn, stats.front().bytesIn);
    EXPECT_GT(stats.back().bytesOut, 0);
  }
  tarnek::testing::waitFor(engine->disconnect(), 30000);
  EXPECT_FALSE(plugin->interfaceExists()) << "interface gone";
  EXPECT_FALSE(QFileInfo::exists(plugin->configPath())) << "configuration file gone";
  engine->dispose();
}

TEST(NetnsWireGuard, RealPeerUpUsableCountedAndDown) {
  if (!env(kRole).isEmpty()) GTEST_SKIP() << "parent role only";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to create network namespaces";
  for (const char* tool : {"ip", "wg", "wg-quick", "wireguard-go"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
        !QFileInfo::exists(QStringLiteral("/usr/sbin/") + QLatin1String(tool))) {
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  NetnsLab lab;
  ASSERT_TRUE(lab.dir.isValid());
  ::chmod(QFile::encodeName(lab.dir.path()).constData(), 0700);
  const QString ip = QStringLiteral("ip");
  must({ip, QStringLiteral("netns"), QStringLiteral("add"), lab.clientNs});
  must({ip, QStringLiteral("netns"), QStringLiteral("add"), lab.peerNs});
  must({ip, QStringLiteral("link"), QStringLiteral("add"), lab.vethClient, QStringLiteral("netns"), lab.clientNs,
        QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), lab.vethPeer,
        QStringLiteral("netns"), lab.peerNs});
  must(lab.in(lab.clientNs, {ip, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.201.0.1/24"),
                             QStringLiteral("dev"), lab.vethClient}));
  must(lab.in(lab.peerNs, {ip, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.201.0.2/24"),
                           QStringLiteral("dev"), lab.vethPeer}));
  for (const auto& [ns, dev] : {std::pair{lab.clientNs, lab.vethClient}, std::pair{lab.peerNs, lab.vethPeer}}) {
    must(lab.in(ns, {ip, QStringLiteral("link"), QStringLiteral("set"), dev, QStringLiteral("up")}));
    must(lab.in(ns, {ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
  }
  const QString peerPrivate = must({QStringLiteral("wg"), QStringLiteral("genkey")});
  const QString peerPublic = must({QStringLiteral("wg"), QStringLiteral("pubkey")}, peerPrivate.toLatin1() + '\n');
  const QString clientPrivate = must({QStringLiteral("wg"), QStringLiteral("genkey")});
  const QString clientPublic = must({QStringLiteral("wg"), QStringLiteral("pubkey")}, clientPrivate.toLatin1() + '\n');
  ASSERT_FALSE(::testing::Test::HasFailure());

  lab.peerConf = lab.dir.path() + QStringLiteral("/wgp0.conf");
  {
    QFile f(lab.peerConf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write(QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = 10.77.0.1/24\nListenPort = 51820\n\n"
                           "[Peer]\nPublicKey = %2\nAllowedIPs = 10.77.0.2/32\n")
                .arg(peerPrivate, clientPublic)
                .toLatin1());
  }
  const QMap<QString, QString> userspace{{QStringLiteral("WG_QUICK_USERSPACE_IMPLEMENTATION"), QStringLiteral("wireguard-go")},
                                         {QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1")}};
  const ToolRun up = run(lab.in(lab.peerNs, {QStringLiteral("wg-quick"), QStringLiteral("up"), lab.peerConf}), userspace);
  ASSERT_EQ(up.exitCode, 0) << up.output.toStdString();

  const QString self = QCoreApplication::applicationFilePath();
  lab.http = std::make_unique<QProcess>();
  auto httpEnv = QProcessEnvironment::systemEnvironment();
  httpEnv.insert(QString::fromLatin1(kRole), QStringLiteral("http"));
  httpEnv.insert(QStringLiteral("TARNEK_HTTP_HOST"), QStringLiteral("10.77.0.1"));
  httpEnv.insert(QStringLiteral("TARNEK_HTTP_PORT"), QStringLiteral("8080"));
  lab.http->setProcessEnvironment(httpEnv);
  const QStringList httpArgv = lab.in(lab.peerNs, {self, QStringLiteral("--gtest_filter=NetnsHelper.HttpServer")});
  lab.http->start(httpArgv.first(), httpArgv.mid(1));
  ASSERT_TRUE(lab.http->waitForStarted(5000));
  for (int i = 0; i < 50 && !lab.http->readAllStandardOutput().contains("ready"); ++i) lab.http->waitForReadyRead(200);

  QMap<QString, QString> clientEnv{{QString::fromLatin1(kRole), QStringLiteral("client")},
                                   {QStringLiteral("TARNEK_CONFIG_ROOT"), lab.dir.path() + QStringLiteral("/client")},
                                   {QStringLiteral("TARNEK_HTTP_HOST"), QStringLiteral("10.77.0.1")},
                                   {QStringLiteral("TARNEK_HTTP_PORT"), QStringLiteral("8080")},
                                   {QStringLiteral("TARNEK_PEER_ENDPOINT"), QStringLiteral("10.201.0.2")},
                                   {QStringLiteral("TARNEK_PEER_PUBLIC"), peerPublic},
                                   {QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate},
                                   {QStringLiteral("TARNEK_EXPECT"), QStringLiteral("up")}};
  const QStringList clientArgv = lab.in(lab.clientNs, {self, QStringLiteral("--gtest_filter=NetnsHelper.EngineClient")});
  const ToolRun client = run(clientArgv, clientEnv, {}, 120000);
  EXPECT_EQ(client.exitCode, 0) << client.output.toStdString();
  EXPECT_TRUE(client.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << client.output.toStdString();

  // The peer now drops every packet: the handshake never completes.
  must(lab.in(lab.peerNs, {QStringLiteral("nft"), QStringLiteral("add table inet tkdrop")}));
  must(lab.in(lab.peerNs, {QStringLiteral("nft"),
                           QStringLiteral("add chain inet tkdrop in { type filter hook input priority 0 ; policy drop ; }")}));
  clientEnv[QStringLiteral("TARNEK_EXPECT")] = QStringLiteral("timeout");
  const ToolRun dropped = run(clientArgv, clientEnv, {}, 120000);
  EXPECT_EQ(dropped.exitCode, 0) << dropped.output.toStdString();
  EXPECT_TRUE(dropped.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << dropped.output.toStdString();
}
