#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "core/tunnel/tunnel_types.h"
#include "core/utils/result.h"

namespace tarnek {

// Readers answer a Failure (code FORMAT_ERROR) for an unreadable object; they never give a
// partial record.

// The session request of /connect and /connect/multi-profile.
struct SessionRequest {
  QString deviceId;
  QString publicKey;
  std::optional<QString> preferredCountry;
  std::optional<QString> preferredServerId;
  QString connectionProfile = QStringLiteral("auto");

  nlohmann::ordered_json toJson() const;
};

// The nine AmneziaWG values with the short-key/long-key rule and their defaults.
struct AmneziaValues {
  std::int64_t jc = 4, jmin = 40, jmax = 70, s1 = 0, s2 = 0, h1 = 1, h2 = 2, h3 = 3, h4 = 4;

  static Result<AmneziaValues> fromJson(const nlohmann::ordered_json& object);
  bool operator==(const AmneziaValues&) const = default;
};

struct ConnectionConfig {
  QString name;
  QString country;
  QString tunnelIp;  // every "/32" removed
  QString connectionId;
  TunnelConfig tunnelConfig;
  std::optional<QStringList> fallbackChain;

  // `privateKey` is the session private key put into the engine configuration.
  static Result<ConnectionConfig> fromJson(const nlohmann::ordered_json& data, const QString& privateKey);
};

struct HealthCheckConfig {
  std::int64_t intervalSeconds = 30;
  std::int64_t timeoutSeconds = 5;
  std::int64_t failThreshold = 3;

  // Values below 1 fall back to the defaults.
  static Result<HealthCheckConfig> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const HealthCheckConfig&) const = default;
};

struct ProfileObfuscationConfig {
  QString mode;
  AmneziaValues values;

  static Result<ProfileObfuscationConfig> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const ProfileObfuscationConfig&) const = default;
};

struct TlsTransportConfig {
  QString sni;
  std::optional<QString> fingerprint;

  static Result<TlsTransportConfig> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const TlsTransportConfig&) const = default;
};

struct XrayTransportConfig {
  QString uuid;
  QString path;
  QString sni;

  static Result<XrayTransportConfig> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;
  bool operator==(const XrayTransportConfig&) const = default;
};

struct ConnectionProfile {
  QString protocol;
  std::int64_t priority = 0;
  QString endpoint;
  QString transport;
  QString serverPublicKey;
  QString tunnelIp;
  QString dns;
  QString allowedIps;
  std::int64_t persistentKeepalive = 25;
  std::optional<ProfileObfuscationConfig> obfuscation;
  std::optional<TlsTransportConfig> tlsConfig;
  std::optional<XrayTransportConfig> xrayConfig;

  static inline const QString kMissingTunnelIp = QStringLiteral(
      "Connect profile is missing the tunnel IP (neither `tunnel_ip` nor `client_tunnel_ip` present)");

  static Result<ConnectionProfile> fromJson(const nlohmann::ordered_json& object);
  nlohmann::ordered_json toJson() const;

  // "[v6]:port" is split at the bracket; otherwise the first ":"-piece is the host and the
  // last the port.
  QString host() const;
  // Absent unless the port is a decimal integer from 1 to 65535.
  std::optional<int> port() const;
  VpnProtocol vpnProtocol() const;
  // Fails (TUNNEL_CONFIG_INVALID) for a bad port or a text with control characters.
  Result<TunnelConfig> toTunnelConfig(const QString& privateKey) const;

  bool operator==(const ConnectionProfile&) const = default;
};

struct MultiProfileConnectResponse {
  QVector<ConnectionProfile> profiles;  // by ascending priority, stable
  QString connectionId;
  HealthCheckConfig healthCheck;
  QString serverName;
  QString serverCountry;
  QStringList displacedDevices;

  static Result<MultiProfileConnectResponse> fromJson(const nlohmann::ordered_json& data);
};

struct ConnectionStatus {
  bool connected = false;
  std::optional<QString> disconnectReason;

  static Result<ConnectionStatus> fromJson(const nlohmann::ordered_json& data);
};

struct DisconnectResult {
  static Result<DisconnectResult> fromJson(const nlohmann::ordered_json& data);
};

enum class NegotiationReason { initial, previousFailed, skippedCooldown };
QString negotiationReasonName(NegotiationReason reason);

struct TransportNegotiationStep {
  VpnProtocol protocol = VpnProtocol::wireguard;
  QString label;
  int attempt = 0;
  NegotiationReason reason = NegotiationReason::initial;
  std::optional<VpnProtocol> previousProtocol;

  QString toString() const;
  bool operator==(const TransportNegotiationStep&) const = default;
};
std::size_t qHash(const TransportNegotiationStep& step, std::size_t seed = 0);

struct NegotiationStep {
  VpnProtocol protocol = VpnProtocol::wireguard;
  std::chrono::milliseconds timeout{0};
  QString message;
};

struct TransportHealthStatus {
  bool isHealthy = true;
  std::int64_t latencyMs = 0;
  double packetLossPercent = 0;
  int consecutiveFailures = 0;
};

// Every "/32" removed: the form in which a tunnel address is shown.
inline QString displayTunnelIp(QString ip) { return ip.remove(QStringLiteral("/32")); }

}  // namespace tarnek
