/*
 * Feeds small JSON objects to the readers for connection profiles, connect replies, status and
 * disconnect records, and checks what they accept, fill in or refuse. Many tests start from one
 * valid profile and change a key at a time, so a failure points at that key. A parsed profile is
 * then turned into a tunnel config, the step where the endpoint's port and the dns text are
 * checked. The closing tests go the other way and compare a request body and a negotiation step as
 * text. Tests share no state, as each builds its own JSON.
 */
#include <gtest/gtest.h>

#include "core/json/json.h"
#include "features/connection/data/connection_records.h"

using namespace tarnek;
using J = nlohmann::ordered_json;

namespace {
// Gives each caller a fresh copy with the keys a profile needs, so a test may overwrite or erase
// some without touching another test. Optional objects such as tls_config and xray_config are left
// out and added where wanted.
J profileJson() {
  return J::parse(R"({"protocol":"wireguard","priority":10,"endpoint":"203.0.113.9:51820","transport":"udp",
    "server_public_key":"c2VydmVy","tunnel_ip":"10.8.0.2/32","dns":"10.8.0.1","allowed_ips":"0.0.0.0/0"})");
}
}  // namespace

// The address may come under either of two keys, and a profile with neither is refused.
TEST(ConnectionProfile, TunnelAddressKeys) {
  J p = profileJson();
  // Set to null instead of erased, to show that a null counts as absent and lets client_tunnel_ip
  // take over.
  p["tunnel_ip"] = nullptr;
  p["client_tunnel_ip"] = "10.8.0.2/32";
  auto profile = ConnectionProfile::fromJson(p);
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile.value().tunnelIp, "10.8.0.2/32");
  EXPECT_EQ(profile.value().toTunnelConfig("k").value().tunnelIp, "10.8.0.2/32") << "engines get it unchanged";
  EXPECT_EQ(displayTunnelIp(profile.value().tunnelIp), "10.8.0.2");

  // tunnel_ip is still null, so this leaves the profile without an address under either key.
  p.erase("client_tunnel_ip");
  auto missing = ConnectionProfile::fromJson(p);
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.error().message(), ConnectionProfile::kMissingTunnelIp);
  // J::array states the one-element list outright, because nlohmann turns a brace list into an
  // object or an array depending on its contents.
  J reply = {{"profiles", J::array({p})}, {"connection_id", "c"}};
  EXPECT_TRUE(MultiProfileConnectResponse::fromJson(reply).isFailure()) << "one bad profile makes the reply unreadable";
}

// With both spellings present jc wins, so 7 beats 9. A null jc counts as absent and
// junk_packet_count supplies the 9.
TEST(ConnectionProfile, ObfuscationShortKeysBeatLongKeys) {
  struct Case {
    const char* obfuscation;
    // Compared as a whole, so a changed default fails here too. Slots go by position: jc fills the
    // first and h4 the last, as the 44 in the third case shows. Slots without a key keep their
    // defaults.
    AmneziaValues expected;
  } cases[] = {
      {R"({"mode":"awg","jc":7,"junk_packet_count":9})", {7, 40, 70, 0, 0, 1, 2, 3, 4}},
      {R"({"mode":"awg","junk_packet_count":9})", {9, 40, 70, 0, 0, 1, 2, 3, 4}},
      {R"({"mode":"awg","jc":null,"junk_packet_count":9,"h4":44})", {9, 40, 70, 0, 0, 1, 2, 3, 44}},
      {R"({"mode":"awg"})", {4, 40, 70, 0, 0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    J p = profileJson();
    p["obfuscation"] = J::parse(c.obfuscation);
    auto profile = ConnectionProfile::fromJson(p);
    ASSERT_TRUE(profile) << c.obfuscation;
    EXPECT_EQ(profile.value().obfuscation->values, c.expected) << c.obfuscation;
  }
  // mode is required once the object is there: leaving it out makes the whole profile unreadable,
  // not a profile without these values.
  J noMode = profileJson();
  noMode["obfuscation"] = J::parse(R"({"jc":1})");
  EXPECT_TRUE(ConnectionProfile::fromJson(noMode).isFailure());
}

// The transport is looked at first, so "wireguard" over "TLS" gives websocket. Over "udp" the
// protocol decides, and a pair that matches nothing, "whatever" over "quic", ends up as wireguard.
// Letter case does not matter in these texts.
TEST(ConnectionProfile, ProtocolMappingTransportFirst) {
  struct Case {
    const char* protocol;
    const char* transport;
    VpnProtocol expected;
  } cases[] = {
      {"wireguard", "TLS", VpnProtocol::websocket},       {"Standard", "udp", VpnProtocol::wireguard},
      {"wireguard", "AmneziaWG", VpnProtocol::amneziaWg}, {"obfuscated_amnezia", "udp", VpnProtocol::amneziaWg},
      {"WebSocket", "ws", VpnProtocol::websocket},        {"whatever", "quic", VpnProtocol::wireguard},
      {"x", "vless-ws-tls", VpnProtocol::websocket},
  };
  for (const auto& c : cases) {
    ConnectionProfile p;
    p.protocol = c.protocol;
    p.transport = c.transport;
    EXPECT_EQ(p.vpnProtocol(), c.expected) << c.protocol << "/" << c.transport;
  }
}

// The host is the text before the first colon and the port the text after the last, so "a:b:443"
// gives "a" and 443; brackets keep an IPv6 address whole. A port outside 1 to 65535, or one that
// is no number, reads as none while the host stays readable.
TEST(ConnectionProfile, EndpointsAndPorts) {
  struct Case {
    const char* endpoint;
    const char* host;
    std::optional<int> port;
  } cases[] = {
      {"203.0.113.9:51820", "203.0.113.9", 51820}, {"a:b:443", "a", 443},
      {"[2001:db8::1]:51820", "2001:db8::1", 51820}, {"vpn.example:0", "vpn.example", std::nullopt},
      {"vpn.example:65536", "vpn.example", std::nullopt}, {"vpn.example:https", "vpn.example", std::nullopt},
      {"vpn.example", "vpn.example", std::nullopt},
  };
  for (const auto& c : cases) {
    // Starts from a valid profile each time, so whether toTunnelConfig succeeds depends on the
    // endpoint alone: without a port there is no config.
    ConnectionProfile p = ConnectionProfile::fromJson(profileJson()).value();
    p.endpoint = c.endpoint;
    EXPECT_EQ(p.host(), c.host) << c.endpoint;
    EXPECT_EQ(p.port(), c.port) << c.endpoint;
    EXPECT_EQ(p.toTunnelConfig("k").isSuccess(), c.port.has_value()) << c.endpoint;
  }
  ConnectionProfile bad = ConnectionProfile::fromJson(profileJson()).value();
  // Written into a line-based WireGuard config, the newline would turn the rest of the value into
  // an entry of its own, here a PostUp command, so the conversion refuses the profile.
  bad.dns = "10.8.0.1\nPostUp = rm -rf /";
  EXPECT_EQ(bad.toTunnelConfig("k").error().code(), "TUNNEL_CONFIG_INVALID");
}

// An empty set of values and an absent one are different outcomes: the protocol "WebSocket" gets a
// set that is present but empty, though the profile carries none.
TEST(ConnectionProfile, WebsocketTlsWithoutObfuscationGetsNineEmptyValues) {
  J p = profileJson();
  p["protocol"] = "WebSocket";
  p["transport"] = "ws";
  p["tls_config"] = {{"sni", "cdn.example"}};
  p["xray_config"] = {{"uuid", "u"}, {"path", "/ws"}, {"sni", "cdn.example"}};
  auto cfg = ConnectionProfile::fromJson(p).value().toTunnelConfig("k").value();
  ASSERT_TRUE(cfg.obfuscation);
  EXPECT_TRUE(cfg.obfuscation->isEmpty());
  EXPECT_EQ(cfg.xray->path, "/ws");
  // Transport and tls_config are unchanged, so it is the protocol text that decides whether the
  // empty set is added.
  p["protocol"] = "obfuscated_websocket";
  EXPECT_FALSE(ConnectionProfile::fromJson(p).value().toTunnelConfig("k").value().obfuscation);
}

TEST(MultiProfileConnectResponse, ReaderTable) {
  // The protocol field serves as a label here. Names such as "a2" are no known protocol, yet the
  // reader takes them, which lets the sorted order be read back.
  auto make = [](int priority, const char* proto) {
    J p = profileJson();
    p["priority"] = priority;
    p["protocol"] = proto;
    return p;
  };
  // Priorities 3, 1, 2, 1 must come out as a, a2, b, c. The two entries with priority 1 need a
  // stable sort to stay in reply order.
  J reply = {{"profiles", J::array({make(3, "c"), make(1, "a"), make(2, "b"), make(1, "a2")})},
             {"connection_id", "conn-1"},
             {"server_name", "Top"}};
  auto r = MultiProfileConnectResponse::fromJson(reply);
  ASSERT_TRUE(r);
  QStringList order;
  for (const auto& p : r.value().profiles) order << p.protocol;
  EXPECT_EQ(order, (QStringList{"a", "a2", "b", "c"})) << "ascending priority, ties keep the reply order";
  EXPECT_EQ(r.value().serverName, "Top");
  EXPECT_EQ(r.value().serverCountry, "");
  // Without a health_check object the defaults apply: interval 30, timeout 5, threshold 3, in that
  // order.
  EXPECT_EQ(r.value().healthCheck, (HealthCheckConfig{30, 5, 3}));
  EXPECT_TRUE(r.value().displacedDevices.isEmpty());

  reply["health_check"] = {{"interval_seconds", 10}};
  EXPECT_EQ(MultiProfileConnectResponse::fromJson(reply).value().healthCheck, (HealthCheckConfig{10, 5, 3}));
  // Each field falls back by itself: 0 and -2 are not positive and give way to 30 and 5, while the
  // 2 is kept.
  reply["health_check"] = {{"interval_seconds", 0}, {"timeout_seconds", -2}, {"fail_threshold", 2}};
  EXPECT_EQ(MultiProfileConnectResponse::fromJson(reply).value().healthCheck, (HealthCheckConfig{30, 5, 2}));
  // The name inside server takes precedence over the flat server_name, which still says "Top".
  reply["server"] = {{"name", "Madrid 1"}, {"country", "ES"}};
  EXPECT_EQ(MultiProfileConnectResponse::fromJson(reply).value().serverName, "Madrid 1");
  reply["server"] = "Madrid";
  EXPECT_TRUE(MultiProfileConnectResponse::fromJson(reply).isFailure()) << "server present but not an object";
  // A server that is a string already fails the reply, so it has to go before the quoted numbers
  // can be what is refused.
  reply.erase("server");
  reply["profiles"][0]["port"] = "51820";
  reply["profiles"][0]["priority"] = "3";
  EXPECT_TRUE(MultiProfileConnectResponse::fromJson(reply).isFailure());
}

// The single reply is kept in two forms: the display address without its prefix and the tunnel
// config with it. The private key comes from the second argument, not from the service, and the
// keepalive of 25 is filled in by the reader.
TEST(ConnectionConfig, SingleConfigurationReply) {
  J reply = J::parse(R"({"server":{"name":"Madrid 1","country":"ES","ip":"203.0.113.9","port":51820,"public_key":"pk"},
    "client":{"tunnel_ip":"10.8.0.2/32","dns":"1.1.1.1","allowed_ips":"0.0.0.0/0"},
    "obfuscation":{"method":"awg"},"connection_id":"c1","fallback_chain":["amneziawg","wireguard"]})");
  auto c = ConnectionConfig::fromJson(reply, "session-key");
  ASSERT_TRUE(c);
  EXPECT_EQ(c.value().tunnelIp, "10.8.0.2");
  EXPECT_EQ(c.value().tunnelConfig.tunnelIp, "10.8.0.2/32");
  EXPECT_EQ(c.value().tunnelConfig.persistentKeepalive, 25);
  EXPECT_EQ(c.value().tunnelConfig.privateKey, "session-key");
  EXPECT_EQ(c.value().tunnelConfig.obfuscation->jc, 4) << "legacy object without params: all defaults";
  EXPECT_FALSE(c.value().tunnelConfig.xray);
  EXPECT_EQ(c.value().fallbackChain, (QStringList{"amneziawg", "wireguard"}));
  reply["server"]["port"] = "51820";
  EXPECT_TRUE(ConnectionConfig::fromJson(reply, "k").isFailure());
}

TEST(ConnectionStatus, Reader) {
  auto s = ConnectionStatus::fromJson(J::parse(R"({"connected":false})"));
  ASSERT_TRUE(s);
  EXPECT_FALSE(s.value().disconnectReason);
  EXPECT_EQ(ConnectionStatus::fromJson(J::parse(R"({"connected":false,"disconnect_reason":"replaced_by_own_device"})"))
                .value()
                .disconnectReason,
            QString("replaced_by_own_device"));
  EXPECT_TRUE(ConnectionStatus::fromJson(J::parse(R"({"connected":true,"connected_at":"yesterday"})")).isFailure());
  EXPECT_TRUE(ConnectionStatus::fromJson(J::parse(R"({"connected":true,"connected_at":"2025-03-05T10:00:00Z"})")));
  EXPECT_TRUE(ConnectionStatus::fromJson(J::parse(R"({"connected":"yes"})")).isFailure());
  EXPECT_TRUE(ConnectionStatus::fromJson(J::parse(R"({"connected":true,"bytes_sent":1.5})")).isFailure());
  EXPECT_TRUE(DisconnectResult::fromJson(J::parse(R"({"session":{"duration_seconds":5}})")));
  EXPECT_TRUE(DisconnectResult::fromJson(J::parse(R"({"session":{"duration_seconds":"5"}})")).isFailure());
}

// Compared as text, so key order counts: the preferences stand between public_key and
// connection_profile. An unset preference leaves its key out and is not sent as null.
TEST(SessionRequest, BodyOrderAndOmittedKeys) {
  EXPECT_EQ(json::dump(SessionRequest{"d1", "pk"}.toJson()),
            R"({"device_id":"d1","public_key":"pk","connection_profile":"auto"})");
  EXPECT_EQ(json::dump(SessionRequest{"d1", "pk", QString("ES"), QString("s9")}.toJson()),
            R"({"device_id":"d1","public_key":"pk","preferred_country":"ES","preferred_server_id":"s9","connection_profile":"auto"})");
}

TEST(TransportNegotiationStep, TextForm) {
  TransportNegotiationStep s{VpnProtocol::websocket, "websocket/tls", 2, NegotiationReason::previousFailed,
                             VpnProtocol::wireguard};
  EXPECT_EQ(s.toString(), "TransportNegotiationStep(#2 websocket/tls, reason: previousFailed, after: wireguard)");
  TransportNegotiationStep t = s;
  EXPECT_EQ(s, t);
  // Equal steps have to hash alike, or a QSet or QHash would fail to find one by the other.
  EXPECT_EQ(qHash(s), qHash(t));
}
