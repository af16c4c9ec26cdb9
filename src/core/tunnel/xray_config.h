#pragma once

#include <QString>
#include <optional>
#include <string>

#include "core/json/json.h"

namespace tarnek {

// The local entry points besides SOCKS 127.0.0.1:10808; each one absent leaves its parts out.
struct XrayLocalPorts {
  std::optional<int> localHttpPort;  // HTTP proxy inbound "http-in"
  std::optional<int> apiPort;        // statistics API inbound "api-in", with api/stats/policy
};

// The Xray client configuration for VLESS over WebSocket over TLS: members in a fixed order.
// Every outside text (id, path, server name, address) reaches the text only through the writer.
class XrayConfigBuilder {
 public:
  XrayConfigBuilder() = delete;

  static constexpr int kSocksPort = 10808;

  static json::Json buildClientConfig(const QString& serverAddress, int serverPort, const QString& sni,
                                      const QString& uuid, const QString& path, XrayLocalPorts ports = {});

  // The desktop file's text: two-space indent, no line feed after the closing brace.
  static std::string fileText(const json::Json& config);
  // The native channel's text: no white space between tokens.
  static std::string compactText(const json::Json& config);
};

}  // namespace tarnek
