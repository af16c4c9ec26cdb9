/*
 * Pins down the Xray client configuration as text. The indented file form is compared with an
 * expected text put together from fragments, once for each combination of the optional HTTP and
 * API ports. The compact form is compared with one literal and also with what the channel engine's
 * default builder produces. A last test passes quotes and backslashes through the writer and the
 * parser. Since whole texts are compared, the order of the members counts as much as their values.
 */
#include <gtest/gtest.h>

#include "core/tunnel/engines/xray_tunnel_engine.h"
#include "core/tunnel/xray_config.h"

using namespace tarnek;

namespace {

// The fixed values here are repeated in the expected texts below, so a change on one side needs
// the same change on the other. Only the local ports vary.
json::Json sample(XrayLocalPorts ports) {
  return XrayConfigBuilder::buildClientConfig(QStringLiteral("vpn.example.net"), 443, QStringLiteral("sni.example.net"),
                                              QStringLiteral("6f1c5a52-1d3e-4c4b-9a0e-2f7d7f3b9e11"),
                                              QStringLiteral("/tk"), ports);
}

// The parts every form shares, indented for the file.
const char* const kOutbounds = R"(  "outbounds": [
    {
      "protocol": "vless",
      "settings": {
        "vnext": [
          {
            "address": "vpn.example.net",
            "port": 443,
            "users": [
              {
                "id": "6f1c5a52-1d3e-4c4b-9a0e-2f7d7f3b9e11",
                "encryption": "none"
              }
            ]
          }
        ]
      },
      "streamSettings": {
        "network": "ws",
        "wsSettings": {
          "path": "/tk"
        },
        "security": "tls",
        "tlsSettings": {
          "serverName": "sni.example.net",
          "allowInsecure": false
        }
      }
    },
    {
      "protocol": "freedom",
      "tag": "direct"
    }
  ],
)";

// Stops right after the brace of the SOCKS entry, without comma or line feed, so that further
// entries can follow or the array can be closed.
const char* const kLogAndSocks = R"({
  "log": {
    "loglevel": "warning"
  },
  "inbounds": [
    {
      "tag": "socks-in",
      "port": 10808,
      "listen": "127.0.0.1",
      "protocol": "socks",
      "settings": {
        "udp": true
      },
      "sniffing": {
        "enabled": true,
        "destOverride": [
          "http",
          "tls"
        ]
      }
    })";

// Starts with the comma that separates it from the entry before, which lets it be left out without
// leaving a stray comma.
const char* const kHttpIn = R"(,
    {
      "tag": "http-in",
      "port": 10809,
      "listen": "127.0.0.1",
      "protocol": "http"
    })";

// Carries its own leading comma like the HTTP entry, so it fits after either the SOCKS or the HTTP
// one.
const char* const kApiIn = R"(,
    {
      "tag": "api-in",
      "port": 10810,
      "listen": "127.0.0.1",
      "protocol": "dokodemo-door",
      "settings": {
        "address": "127.0.0.1"
      }
    })";

// Private, loopback and link-local ranges leave through the direct outbound instead of the tunnel.
// As the last rule, it also closes the rules array and the routing object.
const char* const kDirectRule = R"(      {
        "type": "field",
        "ip": [
          "10.0.0.0/8",
          "172.16.0.0/12",
          "192.168.0.0/16",
          "127.0.0.0/8",
          "169.254.0.0/16",
          "::1/128",
          "fc00::/7",
          "fe80::/10"
        ],
        "outboundTag": "direct"
      }
    ]
  })";

const char* const kApiRule = R"(      {
        "type": "field",
        "inboundTag": [
          "api-in"
        ],
        "outboundTag": "api"
      },
)";

// Present only together with the API port. It begins with a comma because the routing object
// before it ends without one.
const char* const kApiTail = R"(,
  "api": {
    "tag": "api",
    "services": [
      "StatsService"
    ]
  },
  "stats": {},
  "policy": {
    "system": {
      "statsInboundUplink": true,
      "statsInboundDownlink": true
    }
  })";

// Joins the fragments in the order the builder must write them. With both flags off, the log,
// SOCKS entry, outbounds and direct rule remain; the API flag alone adds three pieces, namely its
// entry, its rule and the closing section.
std::string golden(bool http, bool api) {
  std::string text = kLogAndSocks;
  if (http) text += kHttpIn;
  if (api) text += kApiIn;
  text += "\n  ],\n";
  text += kOutbounds;
  text += "  \"routing\": {\n    \"rules\": [\n";
  if (api) text += kApiRule;
  text += kDirectRule;
  if (api) text += kApiTail;
  text += "\n}";
  return text;
}

struct PortsCase {
  const char* name;
  XrayLocalPorts ports;
};

// GoogleTest finds this overload through the namespace of PortsCase and prints the case name in
// place of the raw bytes of the struct.
void PrintTo(const PortsCase& c, std::ostream* os) { *os << c.name; }

class XrayFileText : public ::testing::TestWithParam<PortsCase> {};

TEST_P(XrayFileText, MatchesTheGoldenTextByteForByte) {
  const XrayLocalPorts ports = GetParam().ports;
  const std::string text = XrayConfigBuilder::fileText(sample(ports));
  // The expected text depends only on which ports are set, as the numbers are written into the
  // fragments. The cases must therefore use 10809 for HTTP and 10810 for the API.
  EXPECT_EQ(text, golden(ports.localHttpPort.has_value(), ports.apiPort.has_value()));
  EXPECT_NE(text.back(), '\n') << "no final line feed";
}

// The names become part of the test names, so they must be unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(XrayConfigBuilder, XrayFileText,
                         ::testing::Values(PortsCase{"none", {}}, PortsCase{"http", {10809, std::nullopt}},
                                           PortsCase{"api", {std::nullopt, 10810}}, PortsCase{"both", {10809, 10810}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(XrayConfigBuilder, ChannelFormIsCompactWithoutLocalPorts) {
  const json::Json config = sample({});
  EXPECT_EQ(XrayConfigBuilder::compactText(config),
            R"({"log":{"loglevel":"warning"},"inbounds":[{"tag":"socks-in","port":10808,"listen":"127.0.0.1",)"
            R"("protocol":"socks","settings":{"udp":true},"sniffing":{"enabled":true,"destOverride":["http","tls"]}}],)"
            R"("outbounds":[{"protocol":"vless","settings":{"vnext":[{"address":"vpn.example.net","port":443,"users":)"
            R"([{"id":"6f1c5a52-1d3e-4c4b-9a0e-2f7d7f3b9e11","encryption":"none"}]}]},"streamSettings":{"network":"ws",)"
            R"("wsSettings":{"path":"/tk"},"security":"tls","tlsSettings":{"serverName":"sni.example.net",)"
            R"("allowInsecure":false}}},{"protocol":"freedom","tag":"direct"}],"routing":{"rules":[{"type":"field",)"
            R"("ip":["10.0.0.0/8","172.16.0.0/12","192.168.0.0/16","127.0.0.0/8","169.254.0.0/16","::1/128",)"
            R"("fc00::/7","fe80::/10"],"outboundTag":"direct"}]}})");
  // Walks the top-level members in their stored order, which shows that they are not sorted by
  // name and that api, stats and policy are absent without an API port.
  std::vector<std::string> members;
  for (const auto& [key, value] : config.items()) members.push_back(key);
  EXPECT_EQ(members, (std::vector<std::string>{"log", "inbounds", "outbounds", "routing"}));

  // The channel engine's default builder is this one, sent compact.
  const XrayTunnelEngine::Options options;
  ASSERT_TRUE(options.buildClientConfig);
  // This builder takes no port argument, and its result must equal the configuration built with
  // empty ports.
  EXPECT_EQ(options.buildClientConfig(QStringLiteral("vpn.example.net"), 443, QStringLiteral("sni.example.net"),
                                      QStringLiteral("6f1c5a52-1d3e-4c4b-9a0e-2f7d7f3b9e11"), QStringLiteral("/tk")),
            config);
}

TEST(XrayConfigBuilder, QuotesAndBackslashesAreEscapedByTheWriter) {
  // The values contain characters that would end a JSON string early if they were pasted in
  // unescaped. The id, for example, holds a quote, a brace and a backslash, and must be written
  // with the quote and the backslash each escaped.
  const json::Json config = XrayConfigBuilder::buildClientConfig(
      QStringLiteral("2001:db8::7"), 8443, QStringLiteral("a\"b\\c"), QStringLiteral("id\"}\\"),
      QStringLiteral("/p\",\"x\\"), {});
  const std::string text = XrayConfigBuilder::fileText(config);
  EXPECT_NE(text.find(R"("serverName": "a\"b\\c")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("id": "id\"}\\")"), std::string::npos);
  EXPECT_NE(text.find(R"("path": "/p\",\"x\\")"), std::string::npos);
  EXPECT_NE(text.find(R"("address": "2001:db8::7")"), std::string::npos);
  // Read back, every text is exactly what went in.
  const auto parsed = json::parse(XrayConfigBuilder::compactText(config));
  // Comparing the parsed values as well shows that escaping neither loses nor doubles a character.
  ASSERT_TRUE(parsed);
  const json::Json& out = parsed->at("outbounds").at(0);
  EXPECT_EQ(out.at("settings").at("vnext").at(0).at("users").at(0).at("id"), "id\"}\\");
  EXPECT_EQ(out.at("streamSettings").at("wsSettings").at("path"), "/p\",\"x\\");
  EXPECT_EQ(out.at("streamSettings").at("tlsSettings").at("serverName"), "a\"b\\c");
}

}  // namespace
