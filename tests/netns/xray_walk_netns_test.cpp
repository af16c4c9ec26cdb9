// The client walked under its own Xvfb inside the Xray lab's client namespace, against the
// stand-in seeded with the lab's server (its fixed VLESS id known to the peer): sign in and
// connect over websocket, with tun2socks (the full-tunnel look) and without it (the proxy-only
// look), in both languages and themes. Screenshots land in build/gallery/walk-xray-lab/.

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "dev_service/lab_seed.h"
#include "netns/lab_xray.h"

using namespace tarnek;
using namespace tarnek::testing::netns;

namespace {

#if defined(TARNEK_WALK_BIN) && defined(TARNEK_XVFB_RUN) && defined(TARNEK_LAB_WALK_DISPLAY)
const QString kWalk = QStringLiteral(TARNEK_WALK_BIN);
const QString kXvfbRun = QStringLiteral(TARNEK_XVFB_RUN);
const int kDisplayBase = TARNEK_LAB_WALK_DISPLAY;
#else
const QString kWalk;
const QString kXvfbRun;
const int kDisplayBase = 0;
#endif

std::string walkSkipReason() {
  if (std::string why = xraySkipReason(); !why.empty()) return why;
  if (kWalk.isEmpty() || !QFileInfo(kWalk).isExecutable()) return "the walk is not built (or xvfb-run is missing)";
  if (!QFileInfo(testTool("tun2socks")).isExecutable()) return "the tun2socks stand-in is not in the build tree";
  if (!QFileInfo::exists(QStringLiteral("/dev/net/tun"))) return "no /dev/net/tun";
  return {};
}

QString galleryFolder(const QString& coverage) {
  QString root = env("TARNEK_BINARY_DIR");
  if (root.isEmpty()) root = QCoreApplication::applicationDirPath() + QStringLiteral("/..");
  return QDir(root + QStringLiteral("/gallery/walk-xray-lab/") + coverage).absolutePath();
}

// Four walks (es/en, light/dark) inside the client namespace, one after another on one display.
void walkTheLab(const QString& coverage, bool withStandIn) {
  XrayLabPeer peer;
  peer.uuid = dev::kXrayLabVlessId;
  peer.path = QStringLiteral("/ws");
  peer.start();
  ASSERT_FALSE(::testing::Test::HasFailure());
  for (const char* lang : {"es", "en"}) {
    for (const char* theme : {"light", "dark"}) {
      SCOPED_TRACE(std::string(lang) + "-" + theme);
      const QString out = galleryFolder(coverage) + u'/' + QLatin1String(lang) + u'-' + QLatin1String(theme);
      QMap<QString, QString> walkEnv{
          {QStringLiteral("TARNEK_XRAY_BIN"), testTool("xray")},
          {QStringLiteral("TARNEK_TUN2SOCKS_BIN"),
           withStandIn ? testTool("tun2socks") : peer.lab.dir.path() + QStringLiteral("/no-tun2socks")},
          {QStringLiteral("SSL_CERT_FILE"), peer.ca},
          {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb")},
          {QStringLiteral("QT_QUICK_CONTROLS_STYLE"), QStringLiteral("Material")}};
      const QStringList argv = peer.lab.in(
          peer.lab.clientNs,
          {kXvfbRun, "-a", "-n", QString::number(kDisplayBase), "-s", "-screen 0 800x1000x24 -nolisten tcp", kWalk,
           "--xray-lab", coverage, "--lang", QLatin1String(lang), "--theme", QLatin1String(theme), "--out", out});
      const ToolRun walk = run(argv, walkEnv, {}, 200000);
      EXPECT_EQ(walk.exitCode, 0) << walk.output.toStdString();
      EXPECT_TRUE(walk.output.contains(QStringLiteral("walk passed"))) << walk.output.toStdString();
    }
  }
  const QString routes = run(peer.lab.in(peer.lab.clientNs, {"ip", "route", "show"})).output;
  EXPECT_FALSE(routes.contains(QStringLiteral("0.0.0.0/1"))) << routes.toStdString();
  EXPECT_FALSE(routes.contains(kXrayServerHost)) << routes.toStdString();
}

}  // namespace

TEST(NetnsXrayWalk, FullTunnelLook) {
  if (const std::string why = walkSkipReason(); !why.empty()) GTEST_SKIP() << why;
  walkTheLab(QStringLiteral("full"), true);
}

TEST(NetnsXrayWalk, ProxyOnlyLookWithoutTun2socks) {
  if (const std::string why = walkSkipReason(); !why.empty()) GTEST_SKIP() << why;
  walkTheLab(QStringLiteral("proxy"), false);
}
