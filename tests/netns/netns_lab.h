#pragma once

// Shared parts of the real-peer tests: tool runs, and a lab of two network namespaces joined by a
// veth pair (client 10.201.0.1, peer 10.201.0.2) that removes everything it made.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnek::testing::netns {

inline QString env(const char* name) { return qEnvironmentVariable(name); }

// Which helper role a re-run of the test binary plays; empty in the parent.
inline const char* kRole = "TARNEK_NETNS_ROLE";
// The running lab's tag, handed down to every helper through the environment.
inline const char* kLabTag = "TARNEK_NETNS_TAG";

// The lab's WireGuard interfaces, named after the lab's tag: wireguard-go keeps its control
// sockets in one folder shared by every namespace, so two labs at once must not share a name.
// Interface names hold at most 15 bytes.
inline QString labTag() { return qEnvironmentVariable(kLabTag); }
// The peer's interface: wg-quick names it after its configuration file.
inline QString peerInterface() { return QStringLiteral("tkwp") + labTag(); }
inline QString clientWireGuardInterface() { return QStringLiteral("tkwc") + labTag(); }
inline QString clientAmneziaWgInterface() { return QStringLiteral("tkaw") + labTag(); }

struct ToolRun {
  int exitCode = -1;
  QString output;
};

inline ToolRun run(const QStringList& argv, const QMap<QString, QString>& extraEnv = {}, const QByteArray& input = {},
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

inline QString must(const QStringList& argv, const QByteArray& input = {}) {
  const ToolRun r = run(argv, {}, input);
  EXPECT_EQ(r.exitCode, 0) << argv.join(u' ').toStdString() << ": " << r.output.toStdString();
  return r.output.trimmed();
}

// Every request to `server` gets "204 No Content" and the connection is closed.
inline void answerNoContent(QTcpServer& server) {
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
    while (auto* s = server.nextPendingConnection()) {
      QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
        if (s->readAll().isEmpty()) return;
        s->write("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        s->disconnectFromHost();
      });
      QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
  });
}

// A fresh WireGuard pair from `wg`: private, public.
inline std::pair<QString, QString> wgKeyPair() {
  const QString privateKey = must({QStringLiteral("wg"), QStringLiteral("genkey")});
  return {privateKey, must({QStringLiteral("wg"), QStringLiteral("pubkey")}, privateKey.toLatin1() + '\n')};
}

// The first tool of the lab that is not installed; empty when all are.
inline QString missingTool() {
  for (const char* tool : {"ip", "wg", "wg-quick", "wireguard-go", "nft"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty() &&
        !QFileInfo::exists(QStringLiteral("/usr/sbin/") + QLatin1String(tool))) {
      return QString::fromLatin1(tool);
    }
  }
  return {};
}

// Why a parent test cannot run here (a helper role, not root, a missing tool); empty when it can.
inline std::string parentSkipReason() {
  if (!env(kRole).isEmpty()) return "parent role only";
  if (::geteuid() != 0) return "needs root to create network namespaces";
  if (const QString missing = missingTool(); !missing.isEmpty()) return missing.toStdString() + " is not installed";
  return {};
}

// A tag no other lab running now has: this process's id and a count of its labs, in base 36
// (at most 6 characters).
inline QString newLabTag() {
  static int made = 0;
  return QString::number(::getpid(), 36) + QString::number(made++ % 36, 36);
}

// Everything the parent made, removed in reverse even when an assertion fails. Its tag names
// the namespaces, the veth pair and the WireGuard interfaces.
struct NetnsLab {
  QString tag = newLabTag();
  QString clientNs = QStringLiteral("tkc") + tag;
  QString peerNs = QStringLiteral("tkp") + tag;
  QString vethClient = QStringLiteral("tkva") + tag;
  QString vethPeer = QStringLiteral("tkvb") + tag;
  QTemporaryDir dir;
  QString peerConf;
  std::unique_ptr<QProcess> http;

  NetnsLab() { qputenv(kLabTag, tag.toLatin1()); }
  NetnsLab(const NetnsLab&) = delete;
  NetnsLab& operator=(const NetnsLab&) = delete;
  ~NetnsLab() {
    if (http) {
      ::kill(static_cast<pid_t>(http->processId()), SIGTERM);
      if (!http->waitForFinished(3000)) http->kill();
      http->waitForFinished(2000);
    }
    if (!peerConf.isEmpty()) run(in(peerNs, {QStringLiteral("wg-quick"), QStringLiteral("down"), peerConf}));
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), clientNs});
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("del"), peerNs});
  }
  QStringList in(const QString& ns, QStringList argv) const {
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns} + argv;
  }

  // Both namespaces, the veth pair and their addresses; failures are recorded as test failures.
  void bringUp() {
    EXPECT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    const QString ip = QStringLiteral("ip");
    must({ip, QStringLiteral("netns"), QStringLiteral("add"), clientNs});
    must({ip, QStringLiteral("netns"), QStringLiteral("add"), peerNs});
    must({ip, QStringLiteral("link"), QStringLiteral("add"), vethClient, QStringLiteral("netns"), clientNs,
          QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), vethPeer,
          QStringLiteral("netns"), peerNs});
    must(in(clientNs, {ip, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.201.0.1/24"),
                       QStringLiteral("dev"), vethClient}));
    must(in(peerNs, {ip, QStringLiteral("addr"), QStringLiteral("add"), QStringLiteral("10.201.0.2/24"),
                     QStringLiteral("dev"), vethPeer}));
    for (const auto& [ns, dev] : {std::pair{clientNs, vethClient}, std::pair{peerNs, vethPeer}}) {
      must(in(ns, {ip, QStringLiteral("link"), QStringLiteral("set"), dev, QStringLiteral("up")}));
      must(in(ns, {ip, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}));
    }
  }

  // The peer's wg-quick file, owner-only: its address, listening on 51820, one client peer (none
  // when clientPublic is empty: `wg set` adds it later).
  bool writePeerConf(const QString& peerPrivate, const QString& clientPublic, const QString& address,
                     const QString& clientAllowed) {
    peerConf = dir.path() + u'/' + peerInterface() + QStringLiteral(".conf");
    QFile f(peerConf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QString text =
        QStringLiteral("[Interface]\nPrivateKey = %1\nAddress = %2\nListenPort = 51820\n").arg(peerPrivate, address);
    if (!clientPublic.isEmpty()) {
      text += QStringLiteral("\n[Peer]\nPublicKey = %1\nAllowedIPs = %2\n").arg(clientPublic, clientAllowed);
    }
    f.write(text.toLatin1());
    return true;
  }

  // wg-quick up on the peer file inside the peer namespace, with wireguard-go.
  ToolRun peerUp() const {
    const QMap<QString, QString> userspace{
        {QStringLiteral("WG_QUICK_USERSPACE_IMPLEMENTATION"), QStringLiteral("wireguard-go")},
        {QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1")}};
    return run(in(peerNs, {QStringLiteral("wg-quick"), QStringLiteral("up"), peerConf}), userspace);
  }

  // The test binary's HTTP helper role inside the peer namespace, answering 204 on host:port.
  void startHttp(const QString& host, const QString& port) {
    const QString self = QCoreApplication::applicationFilePath();
    http = std::make_unique<QProcess>();
    auto httpEnv = QProcessEnvironment::systemEnvironment();
    httpEnv.insert(QString::fromLatin1(kRole), QStringLiteral("http"));
    httpEnv.insert(QStringLiteral("TARNEK_HTTP_HOST"), host);
    httpEnv.insert(QStringLiteral("TARNEK_HTTP_PORT"), port);
    http->setProcessEnvironment(httpEnv);
    const QStringList argv = in(peerNs, {self, QStringLiteral("--gtest_filter=ChildRoleNetns.HttpServer")});
    http->start(argv.first(), argv.mid(1));
    EXPECT_TRUE(http->waitForStarted(5000));
    for (int i = 0; i < 50 && !http->readAllStandardOutput().contains("ready"); ++i) http->waitForReadyRead(200);
  }
};

}  // namespace tarnek::testing::netns
