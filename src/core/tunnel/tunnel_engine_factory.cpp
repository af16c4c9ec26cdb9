/*
 * Chooses and builds the tunnel engine for a protocol. TunnelPlatform::system() fills a struct
 * with platform checks and engine makers; the factory tries those makers in order of preference
 * and takes the first one that yields an engine. A maker reports that it cannot work by throwing
 * or by answering nullptr, and construct folds both into nullptr so that fallbacks can be chained.
 * Each chain ends in an engine built directly, whose connect fails, so callers get an engine
 * object even where no tunnel can run.
 */
#include "core/tunnel/tunnel_engine_factory.h"

#include <stdexcept>

#include "core/app_environment/app_environment.h"
#include "core/tunnel/engines/amneziawg_engine.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/mock_tunnel_engine.h"
#include "core/tunnel/engines/unavailable_tunnel_engine.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "core/utils/logger.h"

#ifdef Q_OS_LINUX
#include "core/tunnel/engines/linux_awg_host_tools.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#endif
#ifdef Q_OS_WIN
#include "core/tunnel/engines/windows_awg_host_tools.h"
#endif

namespace tarnek {

namespace {

// An empty maker is treated like one that failed, so a platform struct may leave makers unset.
std::shared_ptr<TunnelEngine> construct(const TunnelPlatform::EngineMaker& make) {
  if (!make) return nullptr;
  try {
    return make();
  } catch (...) {
    return nullptr;
  }
}

std::shared_ptr<TunnelEngine> systemWireGuardEngine() {
#ifdef Q_OS_LINUX
  // create gives its reason through this string. It is only logged, and the nullptr sends the
  // caller on to its next choice.
  QString whyNot;
  LinuxWgQuickPlugin::Options options;
  auto plugin = LinuxWgQuickPlugin::create(options, &whyNot);
  if (!plugin) {
    Logger::info(QStringLiteral("WireGuard plug-in unavailable: %1").arg(whyNot));
    return nullptr;
  }
  WireGuardPluginEngine::Options engineOptions;
  engineOptions.probe = [] { return probeConnectivity(ConnectivityProbeTarget{}); };
  // The engine and its host tools share the one plug-in instance.
  return std::make_shared<WireGuardPluginEngine>(plugin, std::make_shared<LinuxWireGuardHostTools>(plugin),
                                                 std::move(engineOptions));
#else
  // The Windows tunnel-service plug-in is wired here once its native side is present.
  return nullptr;
#endif
}

std::shared_ptr<TunnelEngine> systemAmneziaWgEngine() {
  AmneziaWgEngine::Options options;
  // The runner is built on the scheduler held in these same options, so both have to be set up
  // before the options are moved into the engine at the end.
  options.runner = std::make_shared<QtProcessRunner>(*options.scheduler);
  options.probe = [] { return probeConnectivity(ConnectivityProbeTarget{}); };
#if defined(Q_OS_LINUX)
  QString whyNot;
  auto host = LinuxAwgHostTools::create(LinuxAwgHostTools::Options{}, &whyNot);
  if (!host) {
    Logger::info(QStringLiteral("AmneziaWG tunnel unavailable: %1").arg(whyNot));
    return nullptr;
  }
#elif defined(Q_OS_WIN)
  auto host = std::make_shared<WindowsAwgHostTools>(options.runner,
                                                    WindowsAwgHostTools::standardOptions(PlatformPaths::system()));
#else
  // Declared only so that the shared return statement after the #endif still compiles on platforms
  // that leave here.
  std::shared_ptr<AwgHostTools> host;
  return nullptr;
#endif
  return std::make_shared<AmneziaWgEngine>(std::move(host), std::move(options));
}

}  // namespace

// The returned maker holds both services by shared_ptr, so they live at least as long as it does.
// The checks run on each call of the maker, not when it is created.
TunnelPlatform::EngineMaker TunnelPlatform::xrayDesktopEngineMaker(std::shared_ptr<SystemProxy> proxy,
                                                                   std::shared_ptr<ProcessReaper> reaper) {
  // The sidecar engine changes routes and the system proxy: never in the host's namespace.
  return [proxy, reaper]() -> std::shared_ptr<TunnelEngine> {
#if defined(Q_OS_LINUX)
    // The exception is the maker's way of declining: construct catches it, and engineForProtocol
    // goes on to the channel engine.
    if (inInitialNetworkNamespace()) throw std::runtime_error("no Xray sidecar in the host's network namespace");
#elif !defined(Q_OS_WIN)
    throw std::runtime_error("no Xray sidecar on this platform");
#endif
    return std::make_shared<XrayDesktopEngine>(XrayDesktopEngine::systemDeps(proxy, reaper));
  };
}

TunnelPlatform TunnelPlatform::system() {
  TunnelPlatform p;
#if defined(Q_OS_WIN)
  p.isWindows = [] { return true; };
#else
  p.isWindows = [] { return false; };
#endif
#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
  // Qt defines Q_OS_LINUX on Android too, so without the exclusion above an Android build would
  // answer yes to both checks.
  p.isLinux = [] { return true; };
#else
  p.isLinux = [] { return false; };
#endif
#if defined(Q_OS_ANDROID)
  p.isAndroid = [] { return true; };
#else
  p.isAndroid = [] { return false; };
#endif
#if defined(Q_OS_MACOS)
  p.isMacOS = [] { return true; };
#else
  p.isMacOS = [] { return false; };
#endif
  p.isProduction = [] { return AppEnvironment::esProduccion(); };
  p.makeWireGuardEngine = systemWireGuardEngine;
  p.makeAmneziaWgEngine = systemAmneziaWgEngine;
  // Null services leave the engine to use its own.
  p.makeXrayDesktopEngine = xrayDesktopEngineMaker(nullptr, nullptr);
  p.makeXrayChannelEngine = [] {
    // This engine can be built anywhere, but its channel fails every call, so connect sets
    // connecting, then failed, and answers XRAY_ERROR.
    return std::make_shared<XrayTunnelEngine>(std::make_shared<UnavailableXrayChannel>(), XrayTunnelEngine::Options{});
  };
  p.makeSimulatedEngine = [] { return std::make_shared<MockTunnelEngine>(); };
  return p;
}

bool TunnelEngineFactory::ask(const std::function<bool()>& check) {
  if (!check) return false;
  try {
    return check();
  } catch (...) {
    return false;
  }
}

std::shared_ptr<TunnelEngine> TunnelEngineFactory::baseEngine(const TunnelPlatform& platform) {
  // A real tunnel comes first in every build; the simulated one is considered only after it could
  // not be made.
  if (auto engine = construct(platform.makeWireGuardEngine)) return engine;
  // Production (or an unanswerable check) never gets a simulated tunnel.
  bool development = false;
  // development starts out false and becomes true only when the check exists, returns normally and
  // says no. A missing check therefore counts as production.
  if (platform.isProduction) {
    try {
      development = !platform.isProduction();
    } catch (...) {
      development = false;
    }
  }
  if (development) {
    if (auto engine = construct(platform.makeSimulatedEngine)) return engine;
  }
  return std::make_shared<UnavailableTunnelEngine>();
}

std::shared_ptr<TunnelEngine> TunnelEngineFactory::engineForProtocol(VpnProtocol protocol,
                                                                     const TunnelPlatform& platform) {
  // Relies on the declaration order of VpnProtocol: every value after amneziaWg is handled as
  // Xray. Inserting or reordering values changes the engine chosen here and the answers of
  // supportsProtocol.
  if (protocol > VpnProtocol::amneziaWg) {
    if (auto engine = construct(platform.makeXrayDesktopEngine)) return engine;
    if (auto engine = construct(platform.makeXrayChannelEngine)) return engine;
    // Xray protocols end here and never reach baseEngine, so a WireGuard engine is not handed out
    // for them.
    return std::make_shared<XrayTunnelEngine>(std::make_shared<UnavailableXrayChannel>(), XrayTunnelEngine::Options{});
  }
  // When no AmneziaWG engine can be made, control falls through to baseEngine, the same path that
  // the protocols ordered before it take.
  if (protocol == VpnProtocol::amneziaWg) {
    if (auto engine = construct(platform.makeAmneziaWgEngine)) return engine;
  }
  return baseEngine(platform);
}

bool TunnelEngineFactory::supportsProtocol(VpnProtocol protocol, ProtocolTargets targets,
                                           const TunnelPlatform& platform) {
  // An explicit target overrides the answer of the platform, yet value_or evaluates its argument
  // first, so the platform check is asked either way.
  const bool android = targets.targetIsAndroid.value_or(ask(platform.isAndroid));
  const bool onLinux = targets.targetIsLinux.value_or(ask(platform.isLinux));
  const bool windows = targets.targetIsWindows.value_or(ask(platform.isWindows));
  // Values below amneziaWg are supported everywhere, amneziaWg on three named targets, and later
  // ones on anything but Android. With targetIsAndroid set to true, an Xray protocol gives false
  // whatever the other targets say.
  if (protocol < VpnProtocol::amneziaWg) return true;
  if (protocol == VpnProtocol::amneziaWg) return android || windows || onLinux;
  return !android;
}

// Builds a fresh platform struct and a new engine on each call; nothing is cached here.
std::shared_ptr<TunnelEngine> TunnelEngineFactory::engineForProtocol(VpnProtocol protocol) {
  return engineForProtocol(protocol, TunnelPlatform::system());
}
std::shared_ptr<TunnelEngine> TunnelEngineFactory::baseEngine() { return baseEngine(TunnelPlatform::system()); }
bool TunnelEngineFactory::supportsProtocol(VpnProtocol protocol, ProtocolTargets targets) {
  return supportsProtocol(protocol, targets, TunnelPlatform::system());
}

}  // namespace tarnek
