#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/tunnel/tunnel_engine.h"

namespace tarnek {

class ProcessReaper;
class SystemProxy;

// What the factory asks of the running platform. Every field is replaceable; a check that
// throws answers false, an engine constructor that throws or answers nullptr counts as
// "cannot be constructed here".
struct TunnelPlatform {
  using EngineMaker = std::function<std::shared_ptr<TunnelEngine>()>;

  std::function<bool()> isWindows;
  std::function<bool()> isLinux;
  std::function<bool()> isAndroid;
  std::function<bool()> isMacOS;
  std::function<bool()> isProduction;

  EngineMaker makeWireGuardEngine;
  EngineMaker makeAmneziaWgEngine;    // nullptr answered where the AmneziaWG tunnel cannot run
  EngineMaker makeXrayDesktopEngine;  // raises where the Xray desktop engine cannot run
  EngineMaker makeXrayChannelEngine;
  EngineMaker makeSimulatedEngine;

  // The real platform: Q_OS checks, the compiled-in environment and the engines built here.
  static TunnelPlatform system();
  // The desktop Xray engine over the given process-wide services (null: its own). Windows
  // always; Linux only inside a network namespace other than the host's; elsewhere it raises.
  static EngineMaker xrayDesktopEngineMaker(std::shared_ptr<SystemProxy> proxy, std::shared_ptr<ProcessReaper> reaper);
};

// Which platform targets supportsProtocol answers for; absent ones take the running platform's.
struct ProtocolTargets {
  std::optional<bool> targetIsAndroid;
  std::optional<bool> targetIsLinux;
  std::optional<bool> targetIsWindows;
};

class TunnelEngineFactory {
 public:
  TunnelEngineFactory() = delete;

  static std::shared_ptr<TunnelEngine> engineForProtocol(VpnProtocol protocol, const TunnelPlatform& platform);
  static std::shared_ptr<TunnelEngine> engineForProtocol(VpnProtocol protocol);
  // A WireGuard engine; when it cannot be built, the simulated engine (development builds) or
  // an engine whose connect fails (production builds).
  static std::shared_ptr<TunnelEngine> baseEngine(const TunnelPlatform& platform);
  static std::shared_ptr<TunnelEngine> baseEngine();

  static bool supportsProtocol(VpnProtocol protocol, ProtocolTargets targets, const TunnelPlatform& platform);
  static bool supportsProtocol(VpnProtocol protocol, ProtocolTargets targets = {});
  static TunnelCoverage coverageFor(VpnProtocol) { return TunnelCoverage::full; }

  // A platform check; false when the question itself fails.
  static bool ask(const std::function<bool()>& check);
};

}  // namespace tarnek
