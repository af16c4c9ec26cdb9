/*
 * Gives the tunnel enums their text names, reads protocol names back, prints a configuration for
 * logs and turns liveness readings into a drop decision. Reading a protocol name goes through the
 * same function that writes it, so both directions share one set of spellings. Only the detector
 * keeps state from one call to the next.
 */
#include "core/tunnel/tunnel_types.h"

namespace tarnek {

QString vpnProtocolName(VpnProtocol protocol) {
  switch (protocol) {
    case VpnProtocol::wireguard: return QStringLiteral("wireguard");
    case VpnProtocol::amneziaWg: return QStringLiteral("amneziaWg");
    case VpnProtocol::websocket: return QStringLiteral("websocket");
  }
  return QStringLiteral("wireguard");
}

std::optional<VpnProtocol> vpnProtocolFromName(const QString& name) {
  // The candidates are listed by hand, so a new enumerator must be added here too, or its name
  // could be written but not read back. The comparison is case-sensitive: "WireGuard" gives
  // nullopt.
  for (auto p : {VpnProtocol::wireguard, VpnProtocol::amneziaWg, VpnProtocol::websocket}) {
    if (vpnProtocolName(p) == name) return p;
  }
  return std::nullopt;
}

QString tunnelStatusName(TunnelStatus status) {
  switch (status) {
    case TunnelStatus::disconnected: return QStringLiteral("disconnected");
    case TunnelStatus::connecting: return QStringLiteral("connecting");
    case TunnelStatus::negotiating: return QStringLiteral("negotiating");
    case TunnelStatus::connected: return QStringLiteral("connected");
    case TunnelStatus::reconnecting: return QStringLiteral("reconnecting");
    case TunnelStatus::disconnecting: return QStringLiteral("disconnecting");
    case TunnelStatus::failed: return QStringLiteral("failed");
  }
  return QStringLiteral("disconnected");
}

bool ObfuscationConfig::isEmpty() const {
  return !jc && !jmin && !jmax && !s1 && !s2 && !h1 && !h2 && !h3 && !h4;
}

QString TunnelConfig::redacted() const {
  // One arg() call takes all eight texts and fills the markers in a single pass, so a "%1" inside
  // an address or path is not replaced again.
  return QStringLiteral("TunnelConfig(server: %1:%2, tunnelIp: %3, dns: %4, allowedIps: %5, keepalive: %6, "
                        "obfuscation: %7, xray: %8, keys: <redacted>)")
      .arg(serverAddress, QString::number(serverPort), tunnelIp, dns, allowedIps,
           QString::number(persistentKeepalive), obfuscation ? QStringLiteral("yes") : QStringLiteral("no"),
           xray ? QStringLiteral("sni=") + xray->sni + QStringLiteral(" path=") + xray->path + QStringLiteral(" id=<redacted>") : QStringLiteral("no"));
}

bool ConsecutiveDownDetector::registerReading(bool down) {
  if (!down) {
    count_ = 0;
    return false;
  }
  ++count_;
  if (count_ >= threshold_) {
    // Starting over makes a lasting outage report once per run: with threshold 2, four downs
    // answer false, true, false, true.
    count_ = 0;
    return true;
  }
  return false;
}

}  // namespace tarnek
