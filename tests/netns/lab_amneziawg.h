#pragma once

// The AmneziaWG engine in the lab's client namespace: the Linux host tools under
// TARNEK_CONFIG_ROOT, the program found through TARNEK_AWG_BIN (the test-only stand-in, whose
// state lies under TARNEK_AWG_STANDIN_STATE), and the probe aimed at the lab's HTTP helper.

#include <QFileInfo>
#include <memory>

#include "core/tunnel/engines/amneziawg_engine.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_awg_host_tools.h"
#include "core/tunnel/engines/linux_tunnel_host.h"
#include "netns/netns_lab.h"

namespace tarnek::testing::netns {

struct LabAmneziaWg {
  std::shared_ptr<LinuxAwgHostTools> host;
  std::shared_ptr<AmneziaWgEngine> engine;
  ConnectivityProbeTarget target;
  QString whyNot;

  // The stand-in's own copy of the configuration, handed to wg-quick.
  static QString standinCopy() {
    return env("TARNEK_AWG_STANDIN_STATE") + QStringLiteral("/ns") + networkNamespaceId() +
           u'/' + clientAmneziaWgInterface() + QStringLiteral(".conf");
  }
  static bool interfaceExists() { return QFileInfo::exists(QStringLiteral("/sys/class/net/") + clientAmneziaWgInterface()); }
};

inline LabAmneziaWg labAmneziaWg() {
  LabAmneziaWg awg;
  awg.target = {env("TARNEK_HTTP_HOST"), env("TARNEK_HTTP_PORT").toUShort()};
  LinuxAwgHostTools::Options ho;
  ho.configRoot = env("TARNEK_CONFIG_ROOT");
  ho.tunnelName = clientAmneziaWgInterface();
  awg.host = LinuxAwgHostTools::create(ho, &awg.whyNot);
  if (!awg.host) return awg;
  AmneziaWgEngine::Options eo;
  eo.probe = [target = awg.target] { return probeConnectivity(target); };
  awg.engine = std::make_shared<AmneziaWgEngine>(awg.host, eo);
  return awg;
}

// Environment for a client helper that runs the engine over the stand-in.
inline QMap<QString, QString> standinEnvironment(const NetnsLab& lab) {
  return {{QStringLiteral("TARNEK_AWG_BIN"), QStringLiteral(TARNEK_AWG_STANDIN)},
          {QStringLiteral("TARNEK_AWG_STANDIN_STATE"), lab.dir.path() + QStringLiteral("/standin")}};
}

}  // namespace tarnek::testing::netns
