/*
 * Checks the fields of a tunnel configuration and writes them as wg-quick text. The writer inserts
 * values as they are, so validation has to come first; what it adds itself is the DNS fallback,
 * the IPv6 range and the brackets around an IPv6 host. The host, key and control-character checks
 * look at text alone and contact no server. The finished text contains the private key and must be
 * handled as a secret.
 */
#include "core/tunnel/wireguard_config.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>

namespace tarnek {

namespace {

QString bareHost(const QString& host) {
  // Only a full pair is stripped: "[::1]" becomes "::1", while "[::1" is returned unchanged.
  if (host.size() >= 2 && host.startsWith(u'[') && host.endsWith(u']')) return host.mid(1, host.size() - 2);
  return host;
}

bool isIpv6Literal(const QString& host) {
  QHostAddress address;
  return address.setAddress(bareHost(host)) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

Result<void> invalid(const QString& field) {
  return fail(QStringLiteral("TUNNEL_CONNECT_FAILED"),
              QStringLiteral("Configuración del túnel no válida: %1").arg(field));
}

}  // namespace

QString dnsWithFallback(const QString& dns) {
  const QString trimmed = dns.trimmed();
  return trimmed.isEmpty() ? QStringLiteral("1.1.1.1") : trimmed;
}

QString allowedIpsWithIpv6(const QString& allowedIps) {
  QString result = allowedIps.trimmed();
  if (result.isEmpty()) result = QStringLiteral("0.0.0.0/0");
  if (!result.contains(QStringLiteral("::/0"))) result += QStringLiteral(", ::/0");
  return result;
}

bool hasControlCharacters(const QString& text) {
  for (QChar c : text) {
    const auto category = c.category();
    // A line break inside a value would end its "Name = value" line and turn the rest into a
    // separate setting. Tabs are control characters too and are refused.
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph || c.unicode() == 0x85) {
      return true;
    }
  }
  return false;
}

bool isWireGuardKey(const QString& text) {
  // 32 bytes fill ten groups of three with two left over, so Base64 needs 11 groups of four
  // characters, 44 in all, ending in one "=". A 44-character text ending in "==" holds only 31
  // bytes and fails the size check below.
  if (text.size() != 44 || !text.endsWith(u'=')) return false;
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  return decoded && decoded.decoded.size() == 32;
}

bool isIpLiteralOrDnsName(const QString& host) {
  if (host.isEmpty() || hasControlCharacters(host)) return false;
  QHostAddress address;
  if (address.setAddress(bareHost(host))) {
    // Brackets only around IPv6 literals.
    return bareHost(host) == host || address.protocol() == QAbstractSocket::IPv6Protocol;
  }
  // One character, up to 61 more and a last one give the 63-character limit of a DNS label. A
  // hyphen can be neither first nor last, and the empty label in "a..b" fails.
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  // One final dot, the DNS root, is allowed and not counted towards the 253 characters. A lone "."
  // leaves an empty name and is refused.
  QString name = host.endsWith(u'.') ? host.chopped(1) : host;
  if (name.isEmpty() || name.size() > 253) return false;
  const auto labels = name.split(u'.');
  for (const auto& l : labels) {
    if (!label.match(l).hasMatch()) return false;
  }
  // An all-numeric dotted name that is not a valid address (e.g. 999.1.1.1) is refused.
  static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
  return !numeric.match(name).hasMatch();
}

Result<void> validateWireGuardFields(const TunnelConfig& config) {
  // Checks stop at the first failure, so the error names one field even when several are wrong.
  if (!isIpLiteralOrDnsName(config.serverAddress)) return invalid(QStringLiteral("serverAddress"));
  if (config.serverPort < 1 || config.serverPort > 65535) return invalid(QStringLiteral("serverPort"));
  if (!isWireGuardKey(config.serverPublicKey)) return invalid(QStringLiteral("serverPublicKey"));
  if (!isWireGuardKey(config.privateKey)) return invalid(QStringLiteral("privateKey"));
  // Zero is valid: WireGuard takes it as keep-alive switched off.
  if (config.persistentKeepalive < 0 || config.persistentKeepalive > 65535) {
    return invalid(QStringLiteral("persistentKeepalive"));
  }
  // These three texts are checked for control characters only, not for address syntax: "abc"
  // passes here.
  if (hasControlCharacters(config.tunnelIp)) return invalid(QStringLiteral("tunnelIp"));
  if (hasControlCharacters(config.dns)) return invalid(QStringLiteral("dns"));
  if (hasControlCharacters(config.allowedIps)) return invalid(QStringLiteral("allowedIps"));
  return Success{};
}

QString wireGuardEndpoint(const TunnelConfig& config) {
  // Without brackets the colon before the port would blend into the address. With port 51820, both
  // "::1" and "[::1]" give "[::1]:51820", because existing brackets are removed first.
  const QString host = isIpv6Literal(config.serverAddress)
                           ? QStringLiteral("[%1]").arg(bareHost(config.serverAddress))
                           : config.serverAddress;
  return host + u':' + QString::number(config.serverPort);
}

QString buildWgQuickConfig(const TunnelConfig& config) {
  QString text;
  text += QStringLiteral("[Interface]\n");
  text += QStringLiteral("PrivateKey = %1\n").arg(config.privateKey);
  text += QStringLiteral("Address = %1\n").arg(config.tunnelIp);
  text += QStringLiteral("DNS = %1\n").arg(dnsWithFallback(config.dns));
  text += QStringLiteral("\n");
  text += QStringLiteral("[Peer]\n");
  text += QStringLiteral("PublicKey = %1\n").arg(config.serverPublicKey);
  text += QStringLiteral("Endpoint = %1\n").arg(wireGuardEndpoint(config));
  text += QStringLiteral("AllowedIPs = %1\n").arg(allowedIpsWithIpv6(config.allowedIps));
  text += QStringLiteral("PersistentKeepalive = %1\n").arg(config.persistentKeepalive);
  return text;
}

}  // namespace tarnek
