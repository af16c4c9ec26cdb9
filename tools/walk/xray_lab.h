#pragma once

#include "app/di/app_container.h"
#include "core/json/json.h"

namespace tarnek::dev {
class DevService;
}

namespace tarnek::walk {

// A client of the in-process stand-in seeded with the Xray lab's server, for a walk that runs
// inside the lab's client namespace: the real desktop Xray engine for websocket (xray and
// tun2socks found through TARNEK_XRAY_BIN and TARNEK_TUN2SOCKS_BIN), its TUN probe aimed at the
// lab's target, and the per-user proxy (a Windows setting) recorded as switched on.
void pointAtXrayLab(AppContainer::Options& options, dev::DevService& service);

// The default seed's accounts with the Xray lab's server only.
json::Json xrayLabWalkSeed();

}  // namespace tarnek::walk
