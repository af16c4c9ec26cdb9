/*
 * Turns server replies into typed connection records, and several of those records back into JSON.
 * Each fromJson wraps its object in a Reader, which gathers type errors in one flag, so a method
 * can read a batch of members and test ok() once before using them. A nested object gets a Reader
 * of its own, whose flag needs its own test. Failures travel up as a Result, so the caller gets a
 * whole record or an error. Range and character checks on a ConnectionProfile wait until
 * toTunnelConfig turns it into engine settings.
 */
#include "features/connection/data/connection_records.h"

#include <QHash>
#include <algorithm>

#include "core/json/json.h"
#include "features/connection/data/health_check_bounds.h"
#include "core/utils/iso_date.h"

namespace tarnek {

namespace {
using json::Json;

// The code is the same for every unreadable object and only the text varies;
// ConnectionProfile::fromJson passes its own when the tunnel address is missing.
AppError formatError(QString message = QStringLiteral("Respuesta ilegible.")) {
  return AppError(QStringLiteral("FORMAT_ERROR"), std::move(message));
}

// Strict member reads: a present value of the wrong JSON type marks the object unreadable.
class Reader {
 public:
  // Only a reference is kept, so the JSON must outlive the Reader and the pointers it hands out. A
  // non-object starts as failed, and nothing sets the flag back to true.
  explicit Reader(const Json& o) : o_(o) { ok_ = o.is_object(); }
  bool ok() const { return ok_; }
  // For rules beyond the JSON type, such as the date check in ConnectionStatus::fromJson.
  void fail() { ok_ = false; }

  // An explicit null counts as absent, so {"dns": null} and {} read alike.
  const Json* present(const char* key) const {
    const Json* m = json::member(o_, key);
    return (m && !m->is_null()) ? m : nullptr;
  }
  // A missing member clears the flag but still yields an empty string, so callers can read on and
  // test ok() at the end. A present "" is accepted.
  QString text(const char* key) {
    auto v = optText(key);
    if (!v) ok_ = false;
    return v.value_or(QString());
  }
  // The empty answer has two meanings: absent, with the flag untouched, or of the wrong type, with
  // the flag cleared. Only ok() tells them apart.
  std::optional<QString> optText(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    if (!m->is_string()) {
      ok_ = false;
      return std::nullopt;
    }
    return json::asText(*m);
  }
  // The 0 returned on failure is a filler; use the value only after ok() has held.
  std::int64_t integer(const char* key) {
    auto v = optInteger(key);
    if (!v) ok_ = false;
    return v.value_or(0);
  }
  // Callers add value_or() for an absent member. A value that json::asInteger refuses gets the
  // same default, but the cleared flag then rejects the object.
  std::optional<std::int64_t> optInteger(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    auto v = json::asInteger(*m);
    if (!v) ok_ = false;
    return v;
  }
  // Only JSON true and false count; 1 or "true" clears the flag.
  std::optional<bool> optBool(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    if (!m->is_boolean()) {
      ok_ = false;
      return std::nullopt;
    }
    return m->get<bool>();
  }
  // The result points into the source JSON; nothing is copied.
  const Json* optObject(const char* key) {
    const Json* m = present(key);
    if (m && !m->is_object()) {
      ok_ = false;
      return nullptr;
    }
    return m;
  }
  // Null when the member is missing or not an object, so test ok() before dereferencing.
  const Json* object(const char* key) {
    const Json* m = optObject(key);
    if (!m) ok_ = false;
    return m;
  }
  // One element that is not a string rejects the whole list. An empty array gives an empty list,
  // which differs from an absent one.
  std::optional<QStringList> optTextList(const char* key) {
    const Json* m = present(key);
    if (!m) return std::nullopt;
    if (!m->is_array()) {
      ok_ = false;
      return std::nullopt;
    }
    QStringList out;
    for (const auto& e : *m) {
      if (!e.is_string()) {
        ok_ = false;
        return std::nullopt;
      }
      out << *json::asText(e);
    }
    return out;
  }

 private:
  const Json& o_;
  bool ok_ = true;
};

// Short key first, then the long key, else the default.
std::int64_t amneziaValue(Reader& r, const char* shortKey, const char* longKey, std::int64_t fallback) {
  // A present short key decides alone, even when its value is unreadable. With "jc": 5 and
  // "junk_packet_count": 9 the result is 5; with "jc": null it is 9.
  if (r.present(shortKey)) return r.optInteger(shortKey).value_or(fallback);
  return r.optInteger(longKey).value_or(fallback);
}

// Tab and line feed count as control characters, a space (0x20) does not.
bool hasControlCharacters(const QString& s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

}  // namespace

// An unset preference leaves its key out instead of sending null.
Json SessionRequest::toJson() const {
  Json j = Json::object();
  j["device_id"] = json::str(deviceId);
  j["public_key"] = json::str(publicKey);
  if (preferredCountry) j["preferred_country"] = json::str(*preferredCountry);
  if (preferredServerId) j["preferred_server_id"] = json::str(*preferredServerId);
  j["connection_profile"] = json::str(connectionProfile);
  return j;
}

Result<AmneziaValues> AmneziaValues::fromJson(const Json& object) {
  Reader r(object);
  AmneziaValues v;
  v.jc = amneziaValue(r, "jc", "junk_packet_count", 4);
  v.jmin = amneziaValue(r, "jmin", "junk_packet_min_size", 40);
  v.jmax = amneziaValue(r, "jmax", "junk_packet_max_size", 70);
  v.s1 = amneziaValue(r, "s1", "init_packet_junk_size", 0);
  v.s2 = amneziaValue(r, "s2", "response_packet_junk_size", 0);
  v.h1 = amneziaValue(r, "h1", "init_packet_magic_header", 1);
  v.h2 = amneziaValue(r, "h2", "response_packet_magic_header", 2);
  v.h3 = amneziaValue(r, "h3", "underload_packet_magic_header", 3);
  v.h4 = amneziaValue(r, "h4", "transport_packet_magic_header", 4);
  if (!r.ok()) return formatError();
  return Success{v};
}

namespace {
// A value outside int becomes absent instead of being cut down: 4294967300 would otherwise turn
// into 4. The four h values are passed on without narrowing.
ObfuscationConfig toObfuscation(const AmneziaValues& v) {
  auto narrow = [](std::int64_t x) -> std::optional<int> {
    if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(x);
  };
  ObfuscationConfig o;
  o.jc = narrow(v.jc);
  o.jmin = narrow(v.jmin);
  o.jmax = narrow(v.jmax);
  o.s1 = narrow(v.s1);
  o.s2 = narrow(v.s2);
  o.h1 = v.h1;
  o.h2 = v.h2;
  o.h3 = v.h3;
  o.h4 = v.h4;
  return o;
}
}  // namespace

Result<ConnectionConfig> ConnectionConfig::fromJson(const Json& data, const QString& privateKey) {
  Reader top(data);
  const Json* server = top.object("server");
  const Json* client = top.object("client");
  const Json* obfuscation = top.optObject("obfuscation");
  ConnectionConfig c;
  c.connectionId = top.text("connection_id");
  c.fallbackChain = top.optTextList("fallback_chain");
  // Must stay ahead of the dereferences below: server and client are null when the flag was
  // cleared for them.
  if (!top.ok()) return formatError();

  Reader s(*server);
  c.name = s.text("name");
  c.country = s.text("country");
  c.tunnelConfig.serverAddress = s.text("ip");
  // Kept at 64 bits until the range check has passed, so 65536 is rejected and not altered by the
  // cast.
  const std::int64_t port = s.integer("port");
  c.tunnelConfig.serverPublicKey = s.text("public_key");
  if (!s.ok() || port < 0 || port > 65535) return formatError();
  c.tunnelConfig.serverPort = static_cast<int>(port);

  Reader cl(*client);
  c.tunnelConfig.tunnelIp = cl.text("tunnel_ip");
  c.tunnelConfig.dns = cl.text("dns");
  c.tunnelConfig.allowedIps = cl.text("allowed_ips");
  // 25 applies only when the member is absent; an explicit 0 is kept.
  const std::int64_t keepalive = cl.optInteger("persistent_keepalive").value_or(25);
  if (!cl.ok() || keepalive < 0 || keepalive > 65535) return formatError();
  c.tunnelConfig.persistentKeepalive = static_cast<int>(keepalive);
  // The copy for display loses its "/32", while the engine configuration keeps the address as
  // received.
  c.tunnelIp = displayTunnelIp(c.tunnelConfig.tunnelIp);

  if (obfuscation) {
    Reader o(*obfuscation);
    (void)o.text("method");
    const Json* params = o.optObject("params");
    if (!o.ok()) return formatError();
    // Missing params read as an empty object, which gives the nine defaults.
    static const Json kEmpty = Json::object();
    auto values = AmneziaValues::fromJson(params ? *params : kEmpty);
    if (values.isFailure()) return Failure{values.error()};
    c.tunnelConfig.obfuscation = toObfuscation(values.value());
  }
  // Comes from the caller, not from the reply.
  c.tunnelConfig.privateKey = privateKey;
  return Success{c};
}

// The record starts with its defaults, so an absent member keeps them. A wrong type fails the
// read, whereas a number out of range is corrected by boundedHealthCheck.
Result<HealthCheckConfig> HealthCheckConfig::fromJson(const Json& object) {
  Reader r(object);
  HealthCheckConfig h;
  h.intervalSeconds = r.optInteger("interval_seconds").value_or(h.intervalSeconds);
  h.timeoutSeconds = r.optInteger("timeout_seconds").value_or(h.timeoutSeconds);
  h.failThreshold = r.optInteger("fail_threshold").value_or(h.failThreshold);
  if (!r.ok()) return formatError();
  return Success{boundedHealthCheck(h)};
}

HealthCheckConfig boundedHealthCheck(const HealthCheckConfig& config) {
  // For the timeout (default 5, maximum 60), 0 becomes 5, 20 stays and 90 becomes 60. The defaults
  // lie within the bounds, so a second pass changes nothing.
  auto bound = [](std::int64_t v, std::int64_t fallback, std::int64_t max) { return v < 1 ? fallback : std::min(v, max); };
  const HealthCheckConfig defaults;
  return HealthCheckConfig{bound(config.intervalSeconds, defaults.intervalSeconds, 3600),
                           bound(config.timeoutSeconds, defaults.timeoutSeconds, 60),
                           bound(config.failThreshold, defaults.failThreshold, 100)};
}

Json HealthCheckConfig::toJson() const {
  return Json{{"interval_seconds", intervalSeconds}, {"timeout_seconds", timeoutSeconds},
              {"fail_threshold", failThreshold}};
}

Result<ProfileObfuscationConfig> ProfileObfuscationConfig::fromJson(const Json& object) {
  Reader r(object);
  ProfileObfuscationConfig c;
  c.mode = r.text("mode");
  if (!r.ok()) return formatError();
  // The nine values sit beside "mode" in the same object, not under "params" as in
  // ConnectionConfig::fromJson.
  auto values = AmneziaValues::fromJson(object);
  if (values.isFailure()) return Failure{values.error()};
  c.values = values.value();
  return Success{c};
}

// Writes the long keys only, so a record read from short keys comes out renamed; fromJson reads it
// back to equal values.
Json ProfileObfuscationConfig::toJson() const {
  Json j = Json::object();
  j["mode"] = json::str(mode);
  j["junk_packet_count"] = values.jc;
  j["junk_packet_min_size"] = values.jmin;
  j["junk_packet_max_size"] = values.jmax;
  j["init_packet_junk_size"] = values.s1;
  j["response_packet_junk_size"] = values.s2;
  j["init_packet_magic_header"] = values.h1;
  j["response_packet_magic_header"] = values.h2;
  j["underload_packet_magic_header"] = values.h3;
  j["transport_packet_magic_header"] = values.h4;
  return j;
}

Result<TlsTransportConfig> TlsTransportConfig::fromJson(const Json& object) {
  Reader r(object);
  TlsTransportConfig t;
  t.sni = r.text("sni");
  t.fingerprint = r.optText("fingerprint");
  if (!r.ok()) return formatError();
  return Success{t};
}

Json TlsTransportConfig::toJson() const {
  Json j = Json::object();
  j["sni"] = json::str(sni);
  if (fingerprint) j["fingerprint"] = json::str(*fingerprint);
  return j;
}

Result<XrayTransportConfig> XrayTransportConfig::fromJson(const Json& object) {
  Reader r(object);
  XrayTransportConfig x;
  x.uuid = r.text("uuid");
  x.path = r.text("path");
  x.sni = r.text("sni");
  if (!r.ok()) return formatError();
  return Success{x};
}

Json XrayTransportConfig::toJson() const {
  return Json{{"uuid", uuid.toStdString()}, {"path", path.toStdString()}, {"sni", sni.toStdString()}};
}

Result<ConnectionProfile> ConnectionProfile::fromJson(const Json& object) {
  Reader r(object);
  ConnectionProfile p;
  p.protocol = r.text("protocol");
  p.priority = r.integer("priority");
  p.endpoint = r.text("endpoint");
  p.transport = r.text("transport");
  p.serverPublicKey = r.text("server_public_key");
  auto tunnelIp = r.optText("tunnel_ip");
  // "tunnel_ip" wins when both are present. If it has the wrong type, this second read still runs,
  // but the flag is already cleared.
  if (!tunnelIp) tunnelIp = r.optText("client_tunnel_ip");
  p.dns = r.text("dns");
  p.allowedIps = r.text("allowed_ips");
  // Taken without a range check; toTunnelConfig makes it before narrowing to int.
  p.persistentKeepalive = r.optInteger("persistent_keepalive").value_or(25);
  const Json* obfuscation = r.optObject("obfuscation");
  const Json* tls = r.optObject("tls_config");
  const Json* xray = r.optObject("xray_config");
  // Tested before the tunnel address, so the specific missing-address text appears only when the
  // other members were readable.
  if (!r.ok()) return formatError();
  if (!tunnelIp) return formatError(kMissingTunnelIp);
  p.tunnelIp = *tunnelIp;
  // An absent block leaves its field unset, which toTunnelConfig later uses to choose its
  // settings; a present but unreadable block fails the whole profile.
  if (obfuscation) {
    auto o = ProfileObfuscationConfig::fromJson(*obfuscation);
    if (o.isFailure()) return Failure{o.error()};
    p.obfuscation = o.value();
  }
  if (tls) {
    auto t = TlsTransportConfig::fromJson(*tls);
    if (t.isFailure()) return Failure{t.error()};
    p.tlsConfig = t.value();
  }
  if (xray) {
    auto x = XrayTransportConfig::fromJson(*xray);
    if (x.isFailure()) return Failure{x.error()};
    p.xrayConfig = x.value();
  }
  return Success{p};
}

// The address goes out as "tunnel_ip" whichever key it was read from, and unset blocks are left
// out.
Json ConnectionProfile::toJson() const {
  Json j = Json::object();
  j["protocol"] = json::str(protocol);
  j["priority"] = priority;
  j["endpoint"] = json::str(endpoint);
  j["transport"] = json::str(transport);
  j["server_public_key"] = json::str(serverPublicKey);
  j["tunnel_ip"] = json::str(tunnelIp);
  j["dns"] = json::str(dns);
  j["allowed_ips"] = json::str(allowedIps);
  j["persistent_keepalive"] = persistentKeepalive;
  if (obfuscation) j["obfuscation"] = obfuscation->toJson();
  if (tlsConfig) j["tls_config"] = tlsConfig->toJson();
  if (xrayConfig) j["xray_config"] = xrayConfig->toJson();
  return j;
}

namespace {
// Splits an endpoint into host and port text.
std::pair<QString, QString> splitEndpoint(const QString& endpoint) {
  // "[a::b]:443" gives "a::b" and "443". The bracket form is needed because the host itself
  // contains colons.
  if (endpoint.startsWith(u'[')) {
    const qsizetype close = endpoint.indexOf(u']');
    if (close > 0 && endpoint.mid(close + 1, 1) == QStringLiteral(":")) {
      return {endpoint.mid(1, close - 1), endpoint.mid(close + 2)};
    }
  }
  // split() returns at least one piece even for empty text, so first() is valid. "host:443" gives
  // "host" and "443"; "host" alone gives an empty port text.
  const QStringList pieces = endpoint.split(u':');
  return {pieces.first(), pieces.size() > 1 ? pieces.last() : QString()};
}
}  // namespace

QString ConnectionProfile::host() const { return splitEndpoint(endpoint).first; }

std::optional<int> ConnectionProfile::port() const {
  const QString text = splitEndpoint(endpoint).second;
  // toInt() alone would accept a sign, as in "+443", and isDigit() alone is also true for decimal
  // digits outside ASCII.
  if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; })) {
    return std::nullopt;
  }
  bool ok = false;
  // ok turns false when the digits overflow an int; 0 and 65536 convert but fail the range test.
  const int v = text.toInt(&ok);
  if (!ok || v < 1 || v > 65535) return std::nullopt;
  return v;
}

// The transport is tested before the protocol, ignoring case: transport "tls" with protocol
// "wireguard" gives websocket. Unknown names end as wireguard.
VpnProtocol ConnectionProfile::vpnProtocol() const {
  const QString t = transport.toLower();
  const QString p = protocol.toLower();
  if (t == QLatin1String("amneziawg")) return VpnProtocol::amneziaWg;
  if (t == QLatin1String("vless-ws-tls") || t == QLatin1String("tls")) return VpnProtocol::websocket;
  if (p == QLatin1String("wireguard") || p == QLatin1String("standard")) return VpnProtocol::wireguard;
  if (p == QLatin1String("amneziawg") || p == QLatin1String("obfuscated_amnezia")) return VpnProtocol::amneziaWg;
  if (p == QLatin1String("websocket") || p == QLatin1String("obfuscated_websocket")) return VpnProtocol::websocket;
  return VpnProtocol::wireguard;
}

Result<TunnelConfig> ConnectionProfile::toTunnelConfig(const QString& privateKey) const {
  // The word passed in names the offending part inside the user's message.
  const auto invalid = [](const QString& why) {
    return Failure{AppError(QStringLiteral("TUNNEL_CONFIG_INVALID"),
                            QStringLiteral("Perfil de conexión no válido: %1.").arg(why))};
  };
  const auto p = port();
  if (!p) return invalid(QStringLiteral("puerto"));
  if (persistentKeepalive < 0 || persistentKeepalive > 65535) return invalid(QStringLiteral("keepalive"));
  TunnelConfig c;
  c.serverAddress = host();
  c.serverPort = *p;
  c.serverPublicKey = serverPublicKey;
  c.privateKey = privateKey;
  c.tunnelIp = tunnelIp;
  c.dns = dns;
  c.allowedIps = allowedIps;
  c.persistentKeepalive = static_cast<int>(persistentKeepalive);
  // The profile's own values take precedence. Failing those, a profile with TLS settings whose
  // protocol is exactly "websocket", ignoring case, gets a default-constructed configuration.
  if (obfuscation) {
    c.obfuscation = toObfuscation(obfuscation->values);
  } else if (tlsConfig && protocol.toLower() == QLatin1String("websocket")) {
    c.obfuscation = ObfuscationConfig{};
  }
  if (xrayConfig) c.xray = XrayTunnelConfig{xrayConfig->uuid, xrayConfig->path, xrayConfig->sni};
  // Covers the texts copied above, private key included. A text field added to this conversion
  // must be listed here too, or it goes unchecked.
  QStringList texts{c.serverAddress, c.serverPublicKey, c.privateKey, c.tunnelIp, c.dns, c.allowedIps};
  if (c.xray) texts << c.xray->uuid << c.xray->path << c.xray->sni;
  for (const QString& t : texts) {
    if (hasControlCharacters(t)) return invalid(QStringLiteral("caracteres de control"));
  }
  return Success{c};
}

Result<MultiProfileConnectResponse> MultiProfileConnectResponse::fromJson(const Json& data) {
  Reader r(data);
  MultiProfileConnectResponse m;
  const Json* list = r.present("profiles");
  // An empty array passes and gives a response without profiles.
  if (!list || !list->is_array()) return formatError();
  for (const auto& item : *list) {
    if (!item.is_object()) return formatError();
    auto p = ConnectionProfile::fromJson(item);
    // One unreadable profile rejects the whole reply; it is not skipped.
    if (p.isFailure()) return Failure{p.error()};
    m.profiles.push_back(p.value());
  }
  // Lower numbers come first and ties keep the server's order: priorities 2, 1, 1 become the two
  // 1s as received, then 2.
  std::stable_sort(m.profiles.begin(), m.profiles.end(),
                   [](const ConnectionProfile& a, const ConnectionProfile& b) { return a.priority < b.priority; });
  m.connectionId = r.text("connection_id");
  const Json* health = r.optObject("health_check");
  const Json* server = r.optObject("server");
  std::optional<QString> name, country;
  if (server) {
    Reader s(*server);
    name = s.optText("name");
    country = s.optText("country");
    if (!s.ok()) return formatError();
  }
  // The fallback works per field, so the name may come from "server" and the country from the top
  // level. If both places lack one, it stays empty without an error.
  if (!name) name = r.optText("server_name");
  if (!country) country = r.optText("server_country");
  m.serverName = name.value_or(QString());
  m.serverCountry = country.value_or(QString());
  m.displacedDevices = r.optTextList("displaced_devices").value_or(QStringList());
  // Also catches a "health_check" or "server" of the wrong type, for which optObject returned
  // null.
  if (!r.ok()) return formatError();
  if (health) {
    auto h = HealthCheckConfig::fromJson(*health);
    if (h.isFailure()) return Failure{h.error()};
    m.healthCheck = h.value();
  }
  return Success{m};
}

Result<ConnectionStatus> ConnectionStatus::fromJson(const Json& data) {
  Reader r(data);
  ConnectionStatus s;
  // Required all the same: its absence is tested below together with the flag. The reads whose
  // results are dropped only check types.
  auto connected = r.optBool("connected");
  (void)r.optText("connection_id");
  (void)r.optText("server_name");
  (void)r.optText("tunnel_ip");
  // The time is not stored, yet text that does not parse as a date fails the status.
  if (auto at = r.optText("connected_at"); at && !parseIsoDateTime(*at)) r.fail();
  (void)r.optInteger("bandwidth_mbps");
  (void)r.optBool("is_throttled");
  (void)r.optInteger("bytes_sent");
  (void)r.optInteger("bytes_received");
  s.disconnectReason = r.optText("disconnect_reason");
  if (!r.ok() || !connected) return formatError();
  s.connected = *connected;
  return Success{s};
}

Result<DisconnectResult> DisconnectResult::fromJson(const Json& data) {
  // A null reply counts as success. This must precede the Reader, which would mark null as failed.
  if (data.is_null()) return Success{DisconnectResult{}};
  Reader r(data);
  // A "session" of the wrong type skips this block and is caught by the r.ok() test after it.
  if (const Json* session = r.optObject("session")) {
    Reader s(*session);
    (void)s.optInteger("duration_seconds");
    (void)s.optInteger("bytes_sent");
    (void)s.optInteger("bytes_received");
    if (!s.ok()) return formatError();
  }
  if (!r.ok()) return formatError();
  return Success{DisconnectResult{}};
}

QString negotiationReasonName(NegotiationReason reason) {
  switch (reason) {
    case NegotiationReason::initial: return QStringLiteral("initial");
    case NegotiationReason::previousFailed: return QStringLiteral("previousFailed");
    // Leaves the switch for the shared return, so every path yields a name. Without a default
    // label, compilers can warn about an unhandled enumerator.
    case NegotiationReason::skippedCooldown: break;
  }
  return QStringLiteral("skippedCooldown");
}

QString TransportNegotiationStep::toString() const {
  // The three-argument arg() substitutes in one pass, so a "%1" inside the label stays as it is.
  QString s = QStringLiteral("TransportNegotiationStep(#%1 %2, reason: %3")
                  .arg(QString::number(attempt), label, negotiationReasonName(reason));
  if (previousProtocol) s += QStringLiteral(", after: ") + vpnProtocolName(*previousProtocol);
  return s + u')';
}

// Mixes in the same five fields that operator== compares, so equal steps hash alike; -1 stands for
// no previous protocol.
std::size_t qHash(const TransportNegotiationStep& s, std::size_t seed) {
  return qHashMulti(seed, static_cast<int>(s.protocol), s.label, s.attempt, static_cast<int>(s.reason),
                    s.previousProtocol ? static_cast<int>(*s.previousProtocol) : -1);
}

}  // namespace tarnek
