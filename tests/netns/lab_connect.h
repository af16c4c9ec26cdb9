#pragma once

// What the real-peer connect tests share.
// Parent side: the lab with a wireguard-go peer on 10.201.0.2:51820 whose tunnel address is
// 10.8.0.1 (the stand-in hands out 10.8.0.0/24), the HTTP helper on 10.8.0.1:8080, and a run of
// a client helper inside the client namespace.
// Client side: the stand-in's one-server seed pointing at that peer, the real WireGuard engine
// built from the helper's environment, and the rig setup that injects both.

#include <map>
#include <memory>
#include <utility>

#include "core/platform/process_runner.h"
#include "core/platform/x25519.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "integration/connect_rig.h"
#include "netns/netns_lab.h"

namespace tarnek::testing::netns {

// The peer's address inside the tunnel, and the client range it routes back.
inline const QString kTunnelHost = QStringLiteral("10.8.0.1");
inline const QString kTunnelRange = QStringLiteral("10.8.0.0/24");
inline const QString kHttpPort = QStringLiteral("8080");

// The stand-in's seed with one server: the peer at its veth address, offering `ports`
// (WireGuard only unless told).
inline json::Json labSeed(const QString& peerPublic, json::Json ports = {{"wireguard", 51820}}) {
  json::Json seed = dev::DevState::readSeedFile(dev::DevService::defaultSeedFile()).value_or(json::Json::object());
  json::Json server = {{"id", "lab-1"},          {"name", "Lab 1"},      {"country_code", "US"},
                       {"country_name", "Lab"},  {"city", "Lab"},        {"load_percent", 1},
                       {"status", "online"},     {"ip", "10.201.0.2"},   {"public_key", peerPublic.toStdString()},
                       {"dns", "10.8.0.1"},      {"ports", std::move(ports)}};
  seed["servers"] = json::Json::array({server});
  return seed;
}

// The real WireGuard engine over wg-quick; plugin empty, with whyNot, when it cannot run here.
struct LabWireGuard {
  std::shared_ptr<LinuxWgQuickPlugin> plugin;
  std::shared_ptr<WireGuardPluginEngine> engine;
  ConnectivityProbeTarget target;  // the HTTP helper through the tunnel
  QString whyNot;
};

// From TARNEK_CONFIG_ROOT, TARNEK_HTTP_HOST and TARNEK_HTTP_PORT; `runner` runs the plug-in's
// tools (default: QProcess).
inline LabWireGuard labWireGuard(std::shared_ptr<ProcessRunner> runner = {}) {
  LabWireGuard wg;
  wg.target = {env("TARNEK_HTTP_HOST"), env("TARNEK_HTTP_PORT").toUShort()};
  LinuxWgQuickPlugin::Options po;
  po.configRoot = env("TARNEK_CONFIG_ROOT");
  po.interfaceName = clientWireGuardInterface();
  po.runner = std::move(runner);
  wg.plugin = LinuxWgQuickPlugin::create(po, &wg.whyNot);
  if (!wg.plugin) return wg;
  WireGuardPluginEngine::Options eo;
  eo.probe = [target = wg.target] { return probeConnectivity(target); };
  wg.engine =
      std::make_shared<WireGuardPluginEngine>(wg.plugin, std::make_shared<LinuxWireGuardHostTools>(wg.plugin), eo);
  return wg;
}

// The rig over the lab: the seed with the peer of TARNEK_PEER_PUBLIC offering `ports`, the
// given engine for each protocol (the others unavailable), and a health probe that records
// every "host:port" it is asked about in `asked` and answers from a real TCP connect to
// `target` through the tunnel.
inline ConnectRig::Setup labRigSetupFor(std::map<VpnProtocol, std::shared_ptr<TunnelEngine>> engines,
                                        ConnectivityProbeTarget target, json::Json ports, QStringList* asked) {
  const TcpProbe realProbe = qtTcpProbe(Scheduler::system());
  return {.seed = labSeed(env("TARNEK_PEER_PUBLIC"), std::move(ports)),
          .makeEngine = [engines = std::move(engines)](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
            if (auto it = engines.find(p); it != engines.end()) return it->second;
            return std::make_shared<UnavailableTunnelEngine>(QStringLiteral("not offered by the lab"));
          },
          .healthProbe = [asked, realProbe, target](QString host, int port,
                                                    Millis limit) -> QCoro::Task<ProbeOutcome> {
            *asked << QStringLiteral("%1:%2").arg(host).arg(port);
            return realProbe(target.host, target.port, limit);
          }};
}

// The same with `wg` as the WireGuard engine and the only protocol offered.
inline ConnectRig::Setup labRigSetup(const LabWireGuard& wg, QStringList* asked) {
  return labRigSetupFor({{VpnProtocol::wireguard, wg.engine}}, wg.target, {{"wireguard", 51820}}, asked);
}

// The connection manager's collaborators from the rig's container, with the session key the
// peer already knows (TARNEK_CLIENT_PRIVATE) in place of a fresh one.
inline ConnectionManagerDeps labManagerDeps(AppContainer& c) {
  const QByteArray clientPrivate = QByteArray::fromBase64(env("TARNEK_CLIENT_PRIVATE").toLatin1());
  ConnectionManagerDeps deps{c.connectionRepository(),  c.configCache(),       c.tunnelEngineResolver(),
                             c.transportHealthMonitor(), c.secureKeyStorage(), c.multiTransportNegotiator(),
                             c.connectionNegotiator(),   c.scheduler()};
  deps.isSignedIn = [&c] { return c.authRepository().isAuthenticated(); };
  deps.makeKeyPair = [clientPrivate]() -> Result<X25519KeyPair> {
    return Success{X25519KeyPair{clientPrivate, x25519PublicKey(clientPrivate).value_or(QByteArray())}};
  };
  return deps;
}

// The session key's public half, as /connect/multi-profile carries it.
inline QString labClientPublicKey() {
  const QByteArray clientPrivate = QByteArray::fromBase64(env("TARNEK_CLIENT_PRIVATE").toLatin1());
  return QString::fromLatin1(x25519PublicKey(clientPrivate).value_or(QByteArray()).toBase64());
}

// The parent's lab with the peer and the HTTP helper up; everything goes with it. Failures are
// recorded as test failures: check HasFailure() after start().
struct LabPeer {
  NetnsLab lab;
  QString peerPublic;

  // clientPublic empty: the peer admits no client until one is added with `wg set`.
  void start(const QString& clientPublic) {
    lab.bringUp();
    if (::testing::Test::HasFailure()) return;
    auto [peerPrivate, publicKey] = wgKeyPair();
    peerPublic = publicKey;
    if (::testing::Test::HasFailure()) return;
    ASSERT_TRUE(lab.writePeerConf(peerPrivate, clientPublic, kTunnelHost + QStringLiteral("/24"), kTunnelRange));
    const ToolRun up = lab.peerUp();
    ASSERT_EQ(up.exitCode, 0) << up.output.toStdString();
    lab.startHttp(kTunnelHost, kHttpPort);
  }

  // Runs the binary's ChildRoleNetns.<helper> inside the client namespace as `role`, with the lab's
  // environment plus `extra`, and expects it to pass.
  void expectClientPasses(const QString& role, const QString& helper, const QMap<QString, QString>& extra = {}) const {
    QMap<QString, QString> clientEnv{{QString::fromLatin1(kRole), role},
                                     {QStringLiteral("TARNEK_CONFIG_ROOT"), lab.dir.path() + QStringLiteral("/client")},
                                     {QStringLiteral("TARNEK_HTTP_HOST"), kTunnelHost},
                                     {QStringLiteral("TARNEK_HTTP_PORT"), kHttpPort},
                                     {QStringLiteral("TARNEK_PEER_PUBLIC"), peerPublic}};
    clientEnv.insert(extra);
    const QString self = QCoreApplication::applicationFilePath();
    const ToolRun client = run(lab.in(lab.clientNs, {self, QStringLiteral("--gtest_filter=ChildRoleNetns.") + helper}),
                               clientEnv, {}, 150000);
    EXPECT_EQ(client.exitCode, 0) << client.output.toStdString();
    EXPECT_TRUE(client.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << client.output.toStdString();
  }
};

}  // namespace tarnek::testing::netns
