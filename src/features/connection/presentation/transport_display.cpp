/*
 * Picks the names and colour for a connection profile by testing its transport first and its
 * protocol second, ignoring letter case.
 */
#include "features/connection/presentation/transport_display.h"

namespace tarnek {

TransportDisplay TransportDisplay::resolve(const ConnectionProfile& profile) {
  const QString transport = profile.transport.toLower();
  const QString protocol = profile.protocol.toLower();
  // The first match wins, so a profile that carries an xrayConfig shows as XRAY even when its
  // transport is "tls" or its protocol "amneziawg".
  if (transport == QLatin1String("xray") || profile.xrayConfig) {
    return {QStringLiteral("XRAY"), QStringLiteral("Xray (CDN-fronted tunnel)"), QStringLiteral("#E53935")};
  }
  if (transport == QLatin1String("tls") || profile.tlsConfig) {
    return {QStringLiteral("TLS"), QStringLiteral("TLS Tunnel"), QStringLiteral("#FF9800")};
  }
  if (protocol == QLatin1String("amneziawg") || protocol == QLatin1String("obfuscated_amnezia")) {
    return {QStringLiteral("AWG"), QStringLiteral("AmneziaWG (obfuscated)"), QStringLiteral("#1A73E8")};
  }
  return {QStringLiteral("WG"), QStringLiteral("WireGuard (direct)"), QStringLiteral("#00C853")};
}

}  // namespace tarnek
