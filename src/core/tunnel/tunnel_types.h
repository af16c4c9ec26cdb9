#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tarnek {

// Order matters: values after amneziaWg count as websocket, values before it as wireguard.
enum class VpnProtocol { wireguard, amneziaWg, websocket };

enum class TunnelStatus { disconnected, connecting, negotiating, connected, reconnecting, disconnecting, failed };

enum class TunnelCoverage { full, systemProxyOnly };

enum class TunBringUpResult { up, binaryMissing, networkUnknown, processFailed, routeFailed, probeFailed };

// "wireguard", "amneziaWg", "websocket": the names the configuration cache stores.
QString vpnProtocolName(VpnProtocol protocol);
std::optional<VpnProtocol> vpnProtocolFromName(const QString& name);
QString tunnelStatusName(TunnelStatus status);

// AmneziaWG parameters; every one may be absent.
struct ObfuscationConfig {
  std::optional<int> jc;
  std::optional<int> jmin;
  std::optional<int> jmax;
  std::optional<int> s1;
  std::optional<int> s2;
  std::optional<std::int64_t> h1;
  std::optional<std::int64_t> h2;
  std::optional<std::int64_t> h3;
  std::optional<std::int64_t> h4;

  // All nine absent: treated exactly like no obfuscation at all.
  bool isEmpty() const;
  bool operator==(const ObfuscationConfig&) const = default;
};

struct XrayTunnelConfig {
  QString uuid;  // VLESS user id: a secret
  QString path;  // WebSocket path
  QString sni;   // TLS server name
  bool operator==(const XrayTunnelConfig&) const = default;
};

// What an engine needs to connect. Built by the connection subsystem; engines only read it.
struct TunnelConfig {
  QString serverAddress;
  int serverPort = 0;
  QString serverPublicKey;
  QString privateKey;
  QString tunnelIp;
  QString dns;
  QString allowedIps;
  int persistentKeepalive = 0;
  std::optional<ObfuscationConfig> obfuscation;
  std::optional<XrayTunnelConfig> xray;

  // Text form for logs: the private key and the VLESS id are never shown.
  QString redacted() const;
  bool operator==(const TunnelConfig&) const = default;
};

// Running totals for the current connection, never deltas.
struct ByteStats {
  std::int64_t bytesIn = 0;
  std::int64_t bytesOut = 0;
  std::chrono::milliseconds duration{0};
  bool operator==(const ByteStats&) const = default;
};

// Turns periodic liveness readings into a drop decision: `threshold` downs in a row.
class ConsecutiveDownDetector {
 public:
  explicit ConsecutiveDownDetector(int threshold = 2) : threshold_(threshold) {}

  // True when this reading completes a run of `threshold` downs (the run then starts over).
  bool registerReading(bool down);
  void reset() { count_ = 0; }
  int count() const { return count_; }
  int threshold() const { return threshold_; }

 private:
  int threshold_;
  int count_ = 0;
};

}  // namespace tarnek
