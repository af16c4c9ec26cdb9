#pragma once

// The VLESS/WebSocket/TLS lab of the Xray real-peer tests: v2ray as the server inside the peer
// namespace (10.202.0.2:443 on its loopback, a certificate for vpn.test from a CA the test
// makes), the target web server on 203.0.113.10 behind it, and the client namespace with its
// default route through the veth. The peer drops everything from the client that is not for
// the Xray server, so only the tunnel reaches the target.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUuid>

#include <csignal>
#include <memory>

#include <QElapsedTimer>
#include <QTcpSocket>

#include <cerrno>
#include <functional>

#include "core/async/scheduler.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "netns/netns_lab.h"
#include "support/task_probe.h"

namespace tarnek::testing::netns {

inline const QString kXrayServerHost = QStringLiteral("10.202.0.2");
inline const QString kXrayTargetHost = QStringLiteral("203.0.113.10");
inline const QString kXrayClientGateway = QStringLiteral("10.201.0.2");
inline const QByteArray kXrayTargetBody = "tarnek lab target: through the tunnel\n";

// build/test-tools/<name>, beside the tests' own folder build/tests.
inline QString testTool(const char* name) {
  return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../test-tools/") + QLatin1String(name))
      .absolutePath();
}

inline std::string xraySkipReason() {
  if (std::string why = parentSkipReason(); !why.empty()) return why;
  for (const char* tool : {"v2ray", "v2ctl", "openssl"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) return std::string(tool) + " is not installed";
  }
  if (!QFileInfo(testTool("xray")).isExecutable()) return "the xray shim is not in the build tree";
  return {};
}

// A child process ended by pid when it goes out of scope.
struct LabChild {
  std::unique_ptr<QProcess> p = std::make_unique<QProcess>();
  ~LabChild() {
    if (p->state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(p->processId()), SIGTERM);
    if (!p->waitForFinished(3000)) p->kill();
    p->waitForFinished(2000);
  }
};

// Everything of the lab's parent side; failures are recorded as test failures (check
// HasFailure() after start()).
struct XrayLabPeer {
  NetnsLab lab;
  QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
  QString path = QStringLiteral("/tk");
  QString ca;
  LabChild server;
  LabChild target;

  void start() {
    lab.bringUp();
    if (::testing::Test::HasFailure()) return;
    const QString dir = lab.dir.path();
    const QString ip = QStringLiteral("ip");
    must(lab.in(lab.peerNs, {ip, "addr", "add", kXrayServerHost + "/32", "dev", "lo"}));
    must(lab.in(lab.peerNs, {ip, "addr", "add", kXrayTargetHost + "/32", "dev", "lo"}));
    must(lab.in(lab.clientNs, {ip, "route", "add", "default", "via", kXrayClientGateway}));
    // Only the Xray server is reachable from the client's side.
    const QString nft = QStringLiteral("nft");
    must(lab.in(lab.peerNs, {nft, "add table inet tkxray"}));
    must(lab.in(lab.peerNs, {nft, "add chain inet tkxray in { type filter hook input priority 0 ; policy accept ; }"}));
    must(lab.in(lab.peerNs, {nft, QStringLiteral("add rule inet tkxray in iifname \"%1\" ip daddr %2 tcp dport 443 accept")
                                      .arg(lab.vethPeer, kXrayServerHost)}));
    must(lab.in(lab.peerNs, {nft, QStringLiteral("add rule inet tkxray in iifname \"%1\" drop").arg(lab.vethPeer)}));

    // The CA and the server's certificate for vpn.test.
    const QString openssl = QStringLiteral("openssl");
    ca = dir + "/ca.pem";
    const QString caKey = dir + "/ca.key", key = dir + "/srv.key", csr = dir + "/srv.csr", cert = dir + "/srv.pem",
                  ext = dir + "/srv.ext";
    must({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
          caKey, "-out", ca, "-days", "2", "-subj", "/CN=Tarnek Lab CA", "-addext", "basicConstraints=critical,CA:TRUE",
          "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
    must({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out",
          csr, "-subj", "/CN=vpn.test"});
    {
      QFile f(ext);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("subjectAltName=DNS:vpn.test\nextendedKeyUsage=serverAuth\n");
    }
    must({openssl, "x509", "-req", "-in", csr, "-CA", ca, "-CAkey", caKey, "-CAcreateserial", "-out", cert, "-days",
          "2", "-extfile", ext});
    if (::testing::Test::HasFailure()) return;

    // The VLESS/WS/TLS server inside the peer namespace.
    const QString serverConf = dir + "/server.json";
    {
      QFile f(serverConf);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
      f.write(QStringLiteral(R"({"log":{"loglevel":"warning"},"inbounds":[{"listen":"%1","port":443,"protocol":"vless",)"
                             R"("settings":{"clients":[{"id":"%2"}],"decryption":"none"},"streamSettings":{"network":"ws",)"
                             R"("wsSettings":{"path":"%5"},"security":"tls","tlsSettings":{"certificates":[)"
                             R"({"certificateFile":"%3","keyFile":"%4"}]}}}],"outbounds":[{"protocol":"freedom"}]})")
                  .arg(kXrayServerHost, uuid, cert, key, path)
                  .toUtf8());
    }
    server.p->setProcessChannelMode(QProcess::MergedChannels);
    const QStringList serverArgv = lab.in(lab.peerNs, {"v2ray", "-config", serverConf});
    server.p->start(serverArgv.first(), serverArgv.mid(1));
    ASSERT_TRUE(server.p->waitForStarted(5000));
    QByteArray serverLog;
    for (int i = 0; i < 50 && !serverLog.contains("started"); ++i) {
      server.p->waitForReadyRead(200);
      serverLog += server.p->readAll();
    }
    ASSERT_TRUE(serverLog.contains("started")) << serverLog.toStdString();

    auto targetEnv = QProcessEnvironment::systemEnvironment();
    targetEnv.insert(QString::fromLatin1(kRole), QStringLiteral("xray-target"));
    target.p->setProcessEnvironment(targetEnv);
    const QStringList targetArgv =
        lab.in(lab.peerNs, {QCoreApplication::applicationFilePath(), "--gtest_filter=ChildRoleNetns.XrayTarget"});
    target.p->start(targetArgv.first(), targetArgv.mid(1));
    ASSERT_TRUE(target.p->waitForStarted(5000));
    for (int i = 0; i < 50 && !target.p->readAllStandardOutput().contains("ready"); ++i) target.p->waitForReadyRead(200);
  }

  // The environment of a client helper: its role, a folder of its own, the VLESS id, the shim
  // and the CA.
  QMap<QString, QString> clientEnv(const QString& role) const {
    return {{QString::fromLatin1(kRole), role},
            {QStringLiteral("TARNEK_LAB_DIR"), lab.dir.path() + "/" + role},
            {QStringLiteral("TARNEK_LAB_UUID"), uuid},
            {QStringLiteral("TARNEK_LAB_VETH"), lab.vethClient},
            {QStringLiteral("TARNEK_XRAY_BIN"), testTool("xray")},
            {QStringLiteral("SSL_CERT_FILE"), ca}};
  }

  // Runs ChildRoleNetns.<helper> inside the client namespace as `role` and expects it to pass.
  void runClient(const QString& role, const QString& helper, const QMap<QString, QString>& extra = {}) const {
    SCOPED_TRACE(helper.toStdString());
    QMap<QString, QString> env = clientEnv(role);
    env.insert(extra);
    const ToolRun client = run(
        lab.in(lab.clientNs, {QCoreApplication::applicationFilePath(), "--gtest_filter=ChildRoleNetns." + helper}), env,
        {}, 150000);
    EXPECT_EQ(client.exitCode, 0) << client.output.toStdString();
    EXPECT_TRUE(client.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << client.output.toStdString();
  }
};

// Reads everything until the far side closes (at most `limitMs`).
inline QByteArray readToEnd(QTcpSocket& s, int limitMs = 8000) {
  QByteArray all;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < limitMs) {
    if (s.bytesAvailable() == 0 && !s.waitForReadyRead(200)) {
      if (s.state() != QAbstractSocket::ConnectedState) break;
      continue;
    }
    all += s.readAll();
  }
  return all + s.readAll();
}

inline QByteArray getRequest(const QByteArray& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: " + kXrayTargetHost.toLatin1() + "\r\nConnection: close\r\n\r\n";
}

// The engine of the client side: the shim found by XrayBinaryResolver through TARNEK_XRAY_BIN,
// the CA from the inherited SSL_CERT_FILE, the real process reaper with its PID file in the
// lab's runtime folder, and a recording proxy seam.
struct LabEngine {
  explicit LabEngine(const std::function<void(XrayDesktopEngineDeps&)>& adjust = {}) {
    const QString dir = env("TARNEK_LAB_DIR");
    QDir().mkpath(dir + QStringLiteral("/client-tmp"));
    QDir().mkpath(dir + QStringLiteral("/client-run"));
    ProcessReaper::Options reaperOptions;
    reaperOptions.paths.runtime = [dir] { return dir + QStringLiteral("/client-run"); };
    reaper = std::make_shared<ProcessReaper>(reaperOptions);
    pidFile = reaper->fichaPidPorDefecto();
    XrayDesktopEngineDeps deps = XrayDesktopEngine::systemDeps(nullptr, reaper);
    // The system proxy is unavailable on Linux: this seam stands in and answers true.
    deps.proxyOn = [this](QString host, int port) -> QCoro::Task<bool> {
      proxyCalls << QStringLiteral("%1:%2").arg(host).arg(port);
      co_return true;
    };
    deps.proxyOff = [this]() -> QCoro::Task<void> {
      proxyCalls << QStringLiteral("off");
      co_return;
    };
    auto record = deps.recordSidecar;
    deps.recordSidecar = [this, record](qint64 id, QString program) {
      pid = id;
      return record(id, std::move(program));
    };
    deps.temporaryFolder = [dir] { return dir + QStringLiteral("/client-tmp"); };
    deps.logFolder = [dir] { return dir + QStringLiteral("/client-run"); };
    if (adjust) adjust(deps);
    engine = std::make_shared<XrayDesktopEngine>(std::move(deps));
  }
  ~LabEngine() { engine->dispose(); }

  TunnelConfig config() const {
    TunnelConfig c;
    c.serverAddress = kXrayServerHost;
    c.serverPort = 443;
    c.xray = XrayTunnelConfig{env("TARNEK_LAB_UUID"), QStringLiteral("/tk"), QStringLiteral("vpn.test")};
    return c;
  }
  bool sidecarGone() const { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

  std::shared_ptr<ProcessReaper> reaper;
  std::shared_ptr<XrayDesktopEngine> engine;
  QStringList proxyCalls;
  QString pidFile;
  qint64 pid = 0;
};

inline void realSleep(int ms) { tarnek::testing::waitFor(Scheduler::system().sleep(Millis(ms)), ms + 5000); }

}  // namespace tarnek::testing::netns
