#pragma once

#include <QString>

#include "core/tunnel/tunnel_types.h"
#include "core/utils/result.h"

namespace tarnek {

// The DNS text trimmed; "1.1.1.1" when that is empty.
QString dnsWithFallback(const QString& dns);
// The ranges trimmed ("0.0.0.0/0" when empty), with ", ::/0" appended unless "::/0" is present.
QString allowedIpsWithIpv6(const QString& allowedIps);

// Checks every field that goes into a WireGuard configuration text: no control characters,
// keys Base64 of 32 bytes, server an IP literal or DNS name, port 1-65535, keep-alive 0-65535.
// A Failure carries TUNNEL_CONNECT_FAILED and names the field, never its value.
Result<void> validateWireGuardFields(const TunnelConfig& config);

// "host:port", an IPv6 literal in brackets.
QString wireGuardEndpoint(const TunnelConfig& config);

// The wg-quick text: [Interface] and [Peer], ten lines each ending with a line feed.
// Call validateWireGuardFields first.
QString buildWgQuickConfig(const TunnelConfig& config);

// Text checks shared by the configuration writers.
bool hasControlCharacters(const QString& text);
bool isWireGuardKey(const QString& text);
bool isIpLiteralOrDnsName(const QString& host);

}  // namespace tarnek
