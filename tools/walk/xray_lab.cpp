#include "xray_lab.h"

#include "core/tunnel/engines/desktop_tun_router.h"
#include "core/tunnel/engines/xray_desktop_engine.h"
#include "dev_service/dev_service.h"
#include "dev_service/dev_state.h"
#include "dev_service/lab_seed.h"
#include "stand_in_client.h"

namespace tarnek::walk {

void pointAtXrayLab(AppContainer::Options& o, dev::DevService& service) {
  pointAtStandIn(o, service);
  // Invoked on the spot, so one engine is built here and every websocket request shares that
  // instance.
  auto xray = [] {
    XrayDesktopEngineDeps deps = XrayDesktopEngine::systemDeps();
    DesktopTunRouter::Options routerOptions;
    routerOptions.probeHost = QStringLiteral("203.0.113.10");
    routerOptions.probePort = 80;
    deps.tunRouter = std::make_shared<DesktopTunRouter>(DesktopTunRouter::systemDeps(), routerOptions);
    deps.proxyOn = [](QString, int) -> QCoro::Task<bool> { co_return true; };
    deps.proxyOff = []() -> QCoro::Task<void> { co_return; };
    return std::make_shared<XrayDesktopEngine>(std::move(deps));
  }();
  // Copied before the reassignment below; reading `o.makeEngine` inside the new lambda instead
  // would make it call itself.
  auto simulated = o.makeEngine;
  o.makeEngine = [xray, simulated](VpnProtocol p) -> std::shared_ptr<TunnelEngine> {
    if (p == VpnProtocol::websocket) return xray;
    return simulated(p);
  };
}

json::Json xrayLabWalkSeed() {
  // A seed file that yields no value becomes an empty object, so the lab seed is still built.
  return dev::xrayLabSeed(dev::DevState::readSeedFile(dev::DevService::defaultSeedFile()).value_or(json::Json::object()));
}

}  // namespace tarnek::walk
