// Real VLESS/WebSocket/TLS peer: v2ray as the server inside the peer namespace (10.202.0.2:443 on
// its loopback, a certificate for vpn.test from a CA the test makes), the target web server on
// 203.0.113.10 behind it, and the desktop Xray engine inside the client namespace running the
// xray shim over v2ray. The peer drops everything from the client that is not for the Xray
// server, so only the tunnel reaches the target. Needs root, v2ray, v2ctl and openssl.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

#include "core/async/scheduler.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "netns/lab_xray.h"
#include "support/task_probe.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

const QString kTargetHost = kXrayTargetHost;
const QByteArray kTargetBody = kXrayTargetBody;

// A GET of the target through the local HTTP proxy.
QByteArray getThroughHttpProxy() {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), XrayDesktopEngine::kHttpPort);
  if (!s.waitForConnected(3000)) return {};
  s.write(getRequest("http://" + kTargetHost.toLatin1() + "/"));
  s.waitForBytesWritten(3000);
  return readToEnd(s);
}

// A GET of the target through the local SOCKS5 proxy (CONNECT to its IPv4 address, port 80).
QByteArray getThroughSocks() {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), XrayDesktopEngine::kSocksPort);
  if (!s.waitForConnected(3000)) return {};
  s.write(QByteArray::fromHex("050100"));
  QByteArray reply;
  while (reply.size() < 2 && s.waitForReadyRead(3000)) reply += s.readAll();
  if (!reply.startsWith(QByteArray::fromHex("0500"))) return {};
  const quint32 ip = QHostAddress(kTargetHost).toIPv4Address();
  QByteArray connect = QByteArray::fromHex("05010001");
  for (int shift : {24, 16, 8, 0}) connect.append(static_cast<char>((ip >> shift) & 0xff));
  connect.append('\0').append(static_cast<char>(80));
  s.write(connect);
  reply.clear();
  while (reply.size() < 10 && s.waitForReadyRead(3000)) reply += s.readAll();
  if (reply.size() < 10 || reply[1] != 0) return {};
  s.write(getRequest("/"));
  s.waitForBytesWritten(3000);
  // SOCKS answers success before the far side is reached: only the target's bytes prove it.
  return reply.mid(10) + readToEnd(s);
}

bool portFree(quint16 port) {
  QTcpServer probe;
  return probe.listen(QHostAddress(QStringLiteral("127.0.0.1")), port);
}

}  // namespace

// Peer role: the target web server on 203.0.113.10:80, answering every request with its body.
TEST(ChildRoleNetns, XrayTarget) {
  if (env(kRole) != QLatin1String("xray-target")) GTEST_SKIP() << "helper role only";
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress(kTargetHost), 80));
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (auto* s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        if (!s->readAll().contains("\r\n\r\n")) return;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: " +
                 QByteArray::number(kTargetBody.size()) + "\r\n\r\n" + kTargetBody);
        s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
  std::puts("ready");
  std::fflush(stdout);
  for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 200);
}

// Sidecar role (started by the shim): listens on the SOCKS port and ignores SIGTERM.
TEST(ChildRoleNetns, XrayStubbornSidecar) {
  if (env(kRole) != QLatin1String("xray-stubborn")) GTEST_SKIP() << "helper role only";
  std::signal(SIGTERM, SIG_IGN);
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress(QStringLiteral("127.0.0.1")), XrayDesktopEngine::kSocksPort));
  for (;;) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 200);
}

// Client role: connect, traffic through both proxies, statistics, owner-only file, disconnect.
TEST(ChildRoleNetns, XrayClient) {
  if (env(kRole) != QLatin1String("xray-client")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  LabEngine lab;
  std::vector<ByteStats> stats;
  auto sub = lab.engine->statsStream().subscribe([&](const ByteStats& s) { stats.push_back(s); });

  const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 40000);
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(lab.engine->currentStatus(), TunnelStatus::connected);
  EXPECT_EQ(lab.engine->coverage(), TunnelCoverage::systemProxyOnly) << "no tun2socks here: the proxy fallback";
  EXPECT_EQ(lab.proxyCalls, QStringList{QStringLiteral("127.0.0.1:10809")});
  ASSERT_GT(lab.pid, 0);
  {
    QFile pidFile(lab.pidFile);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << lab.pidFile.toStdString();
    EXPECT_EQ(pidFile.readAll(), QByteArray::number(lab.pid) + '\n' + QFile::encodeName(env("TARNEK_XRAY_BIN")));
  }

  const QString file = lab.engine->configFile();
  const QString folder = QFileInfo(file).absolutePath();
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Without the tunnel the target is out of reach: the peer drops it.
  {
    QTcpSocket direct;
    direct.connectToHost(kTargetHost, 80);
    EXPECT_FALSE(direct.waitForConnected(1500)) << "the target must be reachable only through the tunnel";
  }
  EXPECT_TRUE(getThroughHttpProxy().endsWith(kTargetBody));
  EXPECT_TRUE(getThroughSocks().endsWith(kTargetBody));

  // Counters rise with traffic and stay put over idle polls (the API's own counters left out).
  realSleep(4500);
  ASSERT_FALSE(stats.empty());
  const ByteStats before = stats.back();
  EXPECT_GT(before.bytesIn, static_cast<std::int64_t>(2 * kTargetBody.size()));
  EXPECT_GT(before.bytesOut, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(getThroughHttpProxy().endsWith(kTargetBody));
  realSleep(4500);
  const ByteStats after = stats.back();
  EXPECT_GT(after.bytesIn, before.bytesIn);
  EXPECT_GT(after.bytesOut, before.bytesOut);
  realSleep(4500);
  EXPECT_EQ(stats.back().bytesIn, after.bytesIn);
  EXPECT_EQ(stats.back().bytesOut, after.bytesOut);
  EXPECT_GT(stats.back().duration, after.duration);

  tarnek::testing::waitFor(lab.engine->disconnect(), 20000);
  EXPECT_EQ(lab.engine->currentStatus(), TunnelStatus::disconnected);
  EXPECT_TRUE(lab.sidecarGone());
  EXPECT_FALSE(QFileInfo::exists(lab.pidFile));
  EXPECT_FALSE(QFileInfo::exists(folder));
  EXPECT_EQ(lab.proxyCalls.last(), QStringLiteral("off"));
  for (quint16 port : {quint16(10808), quint16(10809), quint16(10810)}) EXPECT_TRUE(portFree(port)) << port;
}

// Client role: another program holds 10808; v2ray cannot listen and says why.
TEST(ChildRoleNetns, XrayForeignListener) {
  if (env(kRole) != QLatin1String("xray-foreign")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace());
  QTcpServer foreign;
  ASSERT_TRUE(foreign.listen(QHostAddress(QStringLiteral("127.0.0.1")), XrayDesktopEngine::kSocksPort));
  LabEngine lab;
  QElapsedTimer t;
  t.start();
  const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 40000);
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), QStringLiteral("XRAY_START_FAILED"));
  EXPECT_TRUE(result.error().message().contains(QStringLiteral("address already in use")))
      << result.error().message().toStdString();
  EXPECT_LT(t.elapsed(), 7000) << "the wait ends when the sidecar exits";
  EXPECT_TRUE(lab.proxyCalls.isEmpty()) << "the foreign listener never gets the user's traffic";
  EXPECT_TRUE(lab.sidecarGone());
  EXPECT_TRUE(QDir(env("TARNEK_LAB_DIR") + QStringLiteral("/client-tmp")).isEmpty());
  QFile log(env("TARNEK_LAB_DIR") + QStringLiteral("/client-run/tarnek_xray.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("address already in use"));
}

// Client role: the sidecar ignores SIGTERM and is killed after 3 s.
TEST(ChildRoleNetns, XrayStubbornClient) {
  if (env(kRole) != QLatin1String("xray-stubborn-client")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace());
  qputenv("TARNEK_SHIM_SIDECAR", QFile::encodeName(QCoreApplication::applicationFilePath()));
  qputenv("TARNEK_SHIM_SIDECAR_ARG", "--gtest_filter=ChildRoleNetns.XrayStubbornSidecar");
  qputenv(kRole, "xray-stubborn");
  LabEngine lab;
  const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 40000);
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  QElapsedTimer t;
  t.start();
  tarnek::testing::waitFor(lab.engine->disconnect(), 20000);
  EXPECT_GE(t.elapsed(), 2900);
  EXPECT_LT(t.elapsed(), 6000);
  EXPECT_TRUE(lab.sidecarGone());
  EXPECT_TRUE(portFree(XrayDesktopEngine::kSocksPort));
}

TEST(NetnsXray, RealPeerThroughTheShim) {
  if (const std::string why = xraySkipReason(); !why.empty()) GTEST_SKIP() << why;
  XrayLabPeer peer;
  peer.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  peer.runClient(QStringLiteral("xray-client"), QStringLiteral("XrayClient"));
  peer.runClient(QStringLiteral("xray-foreign"), QStringLiteral("XrayForeignListener"));
  peer.runClient(QStringLiteral("xray-stubborn-client"), QStringLiteral("XrayStubbornClient"));
}
