// The full tunnel over the real VLESS/WebSocket/TLS peer: the desktop Xray engine inside the
// client namespace with the TUN router and the test's tun2socks stand-in (TARNEK_TUN2SOCKS_BIN).
// Plain sockets, with no proxy, reach the target behind the peer through the adapter; the TUN
// probe is pointed at that target, never at an outside address. Needs root, v2ray, v2ctl and
// openssl.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpSocket>

#include <cerrno>
#include <csignal>

#include "core/tunnel/engines/desktop_tun_router.h"
#include "core/tunnel/engines/linux_tunnel_host.h"
#include "netns/lab_xray.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

// The real starter, remembering the pid of every program it started.
class PidRecordingStarter final : public ProcessStarter {
 public:
  QCoro::Task<std::shared_ptr<RunningProcess>> start(ProcessRequest request) override {
    std::shared_ptr<RunningProcess> process = co_await inner_.start(std::move(request));
    if (process) pids.push_back(process->pid());
    co_return process;
  }
  std::vector<qint64> pids;

 private:
  QtProcessStarter inner_;
};

bool processGone(qint64 pid) { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// The engine with the real TUN router, its probe aimed at the lab's target.
struct TunLab {
  TunLab() {
    lab = std::make_unique<LabEngine>([this](XrayDesktopEngineDeps& deps) {
      DesktopTunRouterDeps routerDeps = DesktopTunRouter::systemDeps();
      routerDeps.starter = starter;
      DesktopTunRouter::Options options;
      options.probeHost = kXrayTargetHost;
      options.probePort = 80;
      deps.tunRouter = std::make_shared<DesktopTunRouter>(std::move(routerDeps), options);
    });
  }
  qint64 standInPid() const { return starter->pids.empty() ? 0 : starter->pids.back(); }

  std::shared_ptr<PidRecordingStarter> starter = std::make_shared<PidRecordingStarter>();
  std::unique_ptr<LabEngine> lab;
};

QString ipOutput(const QStringList& args) { return run(QStringList{QStringLiteral("ip")} + args).output; }

bool adapterPresent() { return QFileInfo::exists(QStringLiteral("/sys/class/net/tarnektun")); }

// A plain GET of the target: no proxy, just the routes.
QByteArray plainGet() {
  QTcpSocket s;
  s.connectToHost(kXrayTargetHost, 80);
  if (!s.waitForConnected(5000)) return {};
  s.write(getRequest("/"));
  s.waitForBytesWritten(3000);
  return readToEnd(s);
}

void expectNothingLeft(qint64 standIn) {
  EXPECT_FALSE(adapterPresent()) << "the adapter outlived the tunnel";
  const QString routes = ipOutput({QStringLiteral("route"), QStringLiteral("show")});
  EXPECT_FALSE(routes.contains(QStringLiteral("0.0.0.0/1"))) << routes.toStdString();
  EXPECT_FALSE(routes.contains(QStringLiteral("128.0.0.0/1"))) << routes.toStdString();
  EXPECT_FALSE(routes.contains(kXrayServerHost)) << "host route left: " << routes.toStdString();
  const QString routes6 = ipOutput({QStringLiteral("-6"), QStringLiteral("route"), QStringLiteral("show")});
  EXPECT_FALSE(routes6.contains(QStringLiteral("::/1"))) << routes6.toStdString();
  EXPECT_FALSE(routes6.contains(QStringLiteral("8000::/1"))) << routes6.toStdString();
  EXPECT_TRUE(processGone(standIn)) << "tun2socks still runs";
}

}  // namespace

// Client role: full coverage, the routes, traffic without a proxy, and nothing left after.
TEST(ChildRoleNetns, XrayTunClient) {
  if (env(kRole) != QLatin1String("xray-tun")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace()) << "the client side must run in a test namespace";
  TunLab tun;
  LabEngine& lab = *tun.lab;
  std::vector<ByteStats> stats;
  auto sub = lab.engine->statsStream().subscribe([&](const ByteStats& s) { stats.push_back(s); });

  const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 60000);
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(lab.engine->coverage(), TunnelCoverage::full);
  EXPECT_TRUE(lab.proxyCalls.isEmpty()) << "no system proxy with the full tunnel";
  ASSERT_TRUE(adapterPresent());

  const QString server = ipOutput({"route", "get", kXrayServerHost});
  EXPECT_TRUE(server.contains(QStringLiteral("via %1 dev %2").arg(kXrayClientGateway, env("TARNEK_LAB_VETH"))))
      << server.toStdString();
  for (const QString& target : {kXrayTargetHost, QStringLiteral("1.1.1.1")}) {
    const QString route = ipOutput({"route", "get", target});
    EXPECT_TRUE(route.contains(QStringLiteral("dev tarnektun"))) << route.toStdString();
  }
  const QString route6 = ipOutput({"-6", "route", "get", "2001:db8::1"});
  EXPECT_TRUE(route6.contains(QStringLiteral("dev tarnektun"))) << route6.toStdString();

  // The SOCKS inbound accepts before the far end answers: only the target's body proves the path.
  realSleep(2500);
  const std::int64_t inBefore = stats.empty() ? 0 : stats.back().bytesIn;
  const QByteArray body = plainGet();
  EXPECT_TRUE(body.startsWith("HTTP/1.1 200")) << body.toStdString();
  EXPECT_TRUE(body.endsWith(kXrayTargetBody)) << body.toStdString();
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(plainGet().endsWith(kXrayTargetBody));
  realSleep(4500);
  ASSERT_FALSE(stats.empty());
  EXPECT_GT(stats.back().bytesIn, inBefore + static_cast<std::int64_t>(3 * kXrayTargetBody.size()));

  const qint64 standIn = tun.standInPid();
  ASSERT_GT(standIn, 0);
  tarnek::testing::waitFor(lab.engine->disconnect(), 30000);
  EXPECT_EQ(lab.engine->currentStatus(), TunnelStatus::disconnected);
  expectNothingLeft(standIn);
  EXPECT_TRUE(lab.sidecarGone());
}

// Client role: no stand-in, or one that exits at once, gives the proxy-only connection; one that
// ignores SIGTERM is killed after 3 s and takes the adapter with it.
TEST(ChildRoleNetns, XrayTunFallbacks) {
  if (env(kRole) != QLatin1String("xray-tun-fallbacks")) GTEST_SKIP() << "helper role only";
  ASSERT_FALSE(inInitialNetworkNamespace());
  const QByteArray standIn = qgetenv("TARNEK_TUN2SOCKS_BIN");
  struct Case {
    const char* name;
    QByteArray bin;
    QByteArray mode;
  };
  for (const Case& c : {Case{"missing", QByteArray("/nonexistent/tun2socks"), QByteArray()},
                        Case{"exits at once", standIn, QByteArray("exit")}}) {
    SCOPED_TRACE(c.name);
    qputenv("TARNEK_TUN2SOCKS_BIN", c.bin);
    qputenv("TARNEK_TUN2SOCKS_MODE", c.mode);
    TunLab tun;
    LabEngine& lab = *tun.lab;
    const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 60000);
    ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
    EXPECT_EQ(lab.engine->coverage(), TunnelCoverage::systemProxyOnly);
    EXPECT_EQ(lab.proxyCalls, QStringList{QStringLiteral("127.0.0.1:10809")});
    EXPECT_FALSE(adapterPresent());
    tarnek::testing::waitFor(lab.engine->disconnect(), 30000);
    EXPECT_FALSE(ipOutput({"route", "show"}).contains(kXrayServerHost));
  }

  qputenv("TARNEK_TUN2SOCKS_BIN", standIn);
  qputenv("TARNEK_TUN2SOCKS_MODE", "ignore-term");
  TunLab tun;
  LabEngine& lab = *tun.lab;
  const Result<void> result = tarnek::testing::waitFor(lab.engine->connect(lab.config()), 60000);
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(lab.engine->coverage(), TunnelCoverage::full);
  QElapsedTimer t;
  t.start();
  tarnek::testing::waitFor(lab.engine->disconnect(), 30000);
  EXPECT_GE(t.elapsed(), 2900) << "the polite stop gets its 3 s";
  EXPECT_LT(t.elapsed(), 9000);
  expectNothingLeft(tun.standInPid());
}

TEST(NetnsXrayTun, FullTunnelThroughTheStandIn) {
  if (const std::string why = xraySkipReason(); !why.empty()) GTEST_SKIP() << why;
  if (!QFileInfo(testTool("tun2socks")).isExecutable()) GTEST_SKIP() << "the tun2socks stand-in is not in the build tree";
  if (!QFileInfo::exists(QStringLiteral("/dev/net/tun"))) GTEST_SKIP() << "no /dev/net/tun";
  XrayLabPeer peer;
  peer.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  const QMap<QString, QString> standIn{{QStringLiteral("TARNEK_TUN2SOCKS_BIN"), testTool("tun2socks")}};
  peer.runClient(QStringLiteral("xray-tun"), QStringLiteral("XrayTunClient"), standIn);
  peer.runClient(QStringLiteral("xray-tun-fallbacks"), QStringLiteral("XrayTunFallbacks"), standIn);
}
