#pragma once

#include <QString>

#include "core/json/json.h"

namespace tarnek::dev {

// The VLESS id of the Xray lab's server: the stand-in offers it and the lab's peer accepts it.
inline const QString kXrayLabVlessId = QStringLiteral("5b7d2c0e-7a43-4e0f-9d61-3c8f4a2b1e90");

// `base` (the default seed's accounts and plans) with one server only: the Xray lab's peer at
// 10.202.0.2:443, websocket only, TLS name vpn.test, carrying kXrayLabVlessId.
json::Json xrayLabSeed(json::Json base);

}  // namespace tarnek::dev
