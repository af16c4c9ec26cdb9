/*
 * Builds the JSON configuration for an Xray client that accepts local proxy traffic and sends it
 * through VLESS over WebSocket and TLS. Inbounds, outbounds and routing rules are tied together by
 * their tags, so a tag has to change in each place that uses it. The optional ports decide which
 * local inbounds exist, and the API port also switches on the matching rule and the traffic
 * counters. The result is a plain value that the two text functions serialise.
 */
#include "core/tunnel/xray_config.h"

namespace tarnek {

using json::Json;

Json XrayConfigBuilder::buildClientConfig(const QString& serverAddress, int serverPort, const QString& sni,
                                          const QString& uuid, const QString& path, XrayLocalPorts ports) {
  Json config = Json::object();
  config["log"] = Json{{"loglevel", "warning"}};

  Json inbounds = Json::array();
  // Listening on loopback keeps the proxy, which sets up no login, out of reach of other machines.
  // Sniffing recovers the host name from HTTP or TLS traffic when the program passed only an
  // address.
  inbounds.push_back(Json{{"tag", "socks-in"},
                          {"port", kSocksPort},
                          {"listen", "127.0.0.1"},
                          {"protocol", "socks"},
                          {"settings", Json{{"udp", true}}},
                          {"sniffing", Json{{"enabled", true}, {"destOverride", Json::array({"http", "tls"})}}}});
  if (ports.localHttpPort) {
    inbounds.push_back(
        Json{{"tag", "http-in"}, {"port", *ports.localHttpPort}, {"listen", "127.0.0.1"}, {"protocol", "http"}});
  }
  if (ports.apiPort) {
    inbounds.push_back(Json{{"tag", "api-in"},
                            {"port", *ports.apiPort},
                            {"listen", "127.0.0.1"},
                            {"protocol", "dokodemo-door"},
                            {"settings", Json{{"address", "127.0.0.1"}}}});
  }
  config["inbounds"] = std::move(inbounds);

  Json user = Json::object();
  user["id"] = json::str(uuid);
  user["encryption"] = "none";
  Json server = Json::object();
  server["address"] = json::str(serverAddress);
  server["port"] = serverPort;
  server["users"] = Json::array({user});
  Json stream = Json::object();
  stream["network"] = "ws";
  stream["wsSettings"] = Json{{"path", json::str(path)}};
  stream["security"] = "tls";
  // With allowInsecure false the server certificate has to be valid for the `sni` name, or the
  // connection fails.
  stream["tlsSettings"] = Json{{"serverName", json::str(sni)}, {"allowInsecure", false}};
  Json vless = Json::object();
  vless["protocol"] = "vless";
  vless["settings"] = Json{{"vnext", Json::array({server})}};
  vless["streamSettings"] = std::move(stream);
  // Order matters: Xray sends traffic that no rule matches to the first outbound, so vless has to
  // stay ahead of "direct".
  config["outbounds"] = Json::array({vless, Json{{"protocol", "freedom"}, {"tag", "direct"}}});

  Json rules = Json::array();
  if (ports.apiPort) {
    rules.push_back(Json{{"type", "field"}, {"inboundTag", Json::array({"api-in"})}, {"outboundTag", "api"}});
  }
  rules.push_back(Json{{"type", "field"},
                       {"ip", Json::array({"10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "127.0.0.0/8",
                                           "169.254.0.0/16", "::1/128", "fc00::/7", "fe80::/10"})},
                       {"outboundTag", "direct"}});
  config["routing"] = Json{{"rules", std::move(rules)}};

  if (ports.apiPort) {
    // This tag is the one the API rule names as its outbound. The empty stats object turns
    // counting on, and the policy selects the inbound totals.
    config["api"] = Json{{"tag", "api"}, {"services", Json::array({"StatsService"})}};
    config["stats"] = Json::object();
    config["policy"] = Json{{"system", Json{{"statsInboundUplink", true}, {"statsInboundDownlink", true}}}};
  }
  return config;
}

std::string XrayConfigBuilder::fileText(const Json& config) { return json::dumpIndented(config); }

std::string XrayConfigBuilder::compactText(const Json& config) { return json::dump(config); }

}  // namespace tarnek
