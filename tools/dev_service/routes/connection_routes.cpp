/*
 * Lets a signed-in user's device open, end and query its connection, with replies built from what
 * DevState holds. Both connect handlers begin with startSession, which yields either a checked
 * SessionStart or the finished error reply. They then have state.openConnection fill a record, and
 * combine that record with the chosen server's entry into the answer. disconnect and status read
 * the device's current record back from the same state, so what they say depends on an earlier
 * connect.
 */
#include <QUrlQuery>
#include <QUuid>
#include <functional>
#include <variant>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

// An absent value reads as an empty string, so callers can compare or pass on the result without
// testing an optional. They cannot tell absent from empty.
QString textOf(const json::Json& object, std::string_view key) { return json::text(object, key).value_or(QString()); }

// A server entry without a status compares as empty text and so counts as offline.
bool isOnline(const json::Json& server) { return textOf(server, "status").compare(u"online", Qt::CaseInsensitive) == 0; }

// "host:port", with brackets around an IPv6 host.
std::string endpoint(const QString& host, qint64 port) {
  // An IPv6 host has colons of its own, so the port could not be told apart without brackets:
  // "::1" with port 443 becomes "[::1]:443", while a host without a colon stays as it is.
  const QString h = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(host) : host;
  return QStringLiteral("%1:%2").arg(h).arg(port).toStdString();
}

// Lowest load first among the online servers that pass `accept`.
const json::Json* leastLoaded(const DevState& state, const std::function<bool(const json::Json&)>& accept) {
  // Stays null when no server is both online and accepted; callers must test for that.
  const json::Json* best = nullptr;
  for (const auto& s : state.servers()) {
    if (!isOnline(s) || !accept(s)) continue;
    // The strict comparison keeps the earlier of two equal loads, and a missing load counts as
    // 100. Loads of 60, none, 40 and 40 pick the first 40.
    if (!best || json::number(s, "load_percent").value_or(100) < json::number(*best, "load_percent").value_or(100)) best = &s;
  }
  return best;
}

// What a session request has been checked into.
struct SessionStart {
  QString userId;
  QString deviceId;
  // Borrowed from the state, not owned. startSession returns an error before it would build a
  // SessionStart with a null server, so the connect handlers dereference this without a test.
  const json::Json* server = nullptr;
};

// Checks the shared session body {device_id, public_key, preferred_country?, preferred_server_id?,
// connection_profile} and picks the server: the preferred one, else the least loaded online one
// of the preferred country, else the least loaded online one.
std::variant<SessionStart, DevResponse> startSession(const DevRequest& request, DevState& state) {
  // Sign-in comes before the body is read, so a request without it gets the same refusal whatever
  // it carries.
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const json::Json body = bodyObject(request);
  // Complaints gather over the fields, so one reply can name several bad ones. The optionals are
  // dereferenced once this array is known to be empty, which relies on requiredText adding a
  // complaint whenever it returns nothing.
  json::Json complaints = json::Json::array();
  const auto deviceId = requiredText(body, "device_id", complaints);
  const auto publicKey = requiredText(body, "public_key", complaints);
  // The format is tested only on a key that is there, so a missing key does not draw this second
  // complaint.
  if (publicKey && !isKey32(*publicKey)) complaints.push_back(validationEntry("public_key", "INVALID_VALUE"));
  if (!complaints.empty()) return validationFailed(complaints);
  if (!state.deviceOwnedBy(*deviceId, *userId)) {
    return deviceNotFound();
  }

  const json::Json* server = nullptr;
  // A server asked for by id is binding: an unknown one answers 404 and an offline one 409, with
  // no move to another server. The preferred country is then not looked at.
  if (const auto serverId = json::text(body, "preferred_server_id")) {
    server = state.server(*serverId);
    if (!server) return DevResponse::error(404, QStringLiteral("SERVER_NOT_FOUND"), QStringLiteral("Servidor no encontrado."));
    if (!isOnline(*server)) {
      return DevResponse::error(409, QStringLiteral("SERVER_OFFLINE"), QStringLiteral("Ese servidor no está disponible ahora."));
    }
  } else if (const auto country = json::text(body, "preferred_country")) {
    // This may come back null when the country has no online server. That is no error here,
    // because the country is only a wish and the next step widens the search.
    server = leastLoaded(state, [&](const json::Json& s) {
      return textOf(s, "country_code").compare(*country, Qt::CaseInsensitive) == 0;
    });
  }
  // Reached with a null server when the body names neither server nor country, or when the country
  // gave no match.
  if (!server) server = leastLoaded(state, [](const json::Json&) { return true; });
  if (!server) {
    return DevResponse::error(409, QStringLiteral("NO_SERVERS_AVAILABLE"), QStringLiteral("No hay servidores disponibles."));
  }
  return SessionStart{*userId, *deviceId, server};
}

// Returns 0 both when the server has no "ports" object and when the transport is not listed in it.
// Callers use 0 as "not offered".
qint64 portOf(const json::Json& server, const char* transport) {
  const json::Json* ports = json::object(server, "ports");
  return ports ? json::integer(*ports, transport).value_or(0) : 0;
}

// POST /connect: one WireGuard configuration and the protocols to fall back on.
DevResponse connect(const DevRequest& request, DevState& state) {
  auto started = startSession(request, state);
  // The failure alternative is already a complete reply and is passed on unchanged. Past this line
  // the variant must hold a SessionStart, so std::get cannot throw.
  if (auto* failed = std::get_if<DevResponse>(&started)) return *failed;
  const auto& session = std::get<SessionStart>(started);
  const json::Json& server = *session.server;
  json::Json record;
  // Runs after the checks have passed, so a refused request opens nothing. It has to precede the
  // reply, which takes tunnel_ip and connection_id from the record filled here.
  state.openConnection(session.deviceId, textOf(server, "id"), record);

  json::Json serverPart = json::Json::object();
  serverPart["id"] = server.value("id", "");
  serverPart["name"] = server.value("name", "");
  serverPart["country"] = server.value("country_code", "");
  serverPart["city"] = server.value("city", "");
  serverPart["ip"] = server.value("ip", "");
  // A server without a listed WireGuard port is still offered, on 51820. The multi-profile route
  // leaves the transport out in that case.
  serverPart["port"] = portOf(server, "wireguard") ? portOf(server, "wireguard") : 51820;
  serverPart["public_key"] = server.value("public_key", "");
  json::Json client = json::Json::object();
  client["tunnel_ip"] = record["tunnel_ip"];
  client["dns"] = server.value("dns", "10.8.0.1");
  // The two ranges cover the whole of IPv4 and IPv6, so the client sends its full traffic through
  // the tunnel.
  client["allowed_ips"] = "0.0.0.0/0, ::/0";
  client["persistent_keepalive"] = 25;
  json::Json data = json::Json::object();
  data["server"] = serverPart;
  data["client"] = client;
  data["connection_id"] = record["connection_id"];
  // A fixed order, the same for any server; it is not derived from the server's ports.
  data["fallback_chain"] = json::Json::array({"wireguard", "amneziawg", "websocket"});
  return DevResponse::data(data);
}

// POST /connect/multi-profile: one offer per transport the server has a port for, by priority,
// with the health-check settings and the devices ended to free a slot.
DevResponse connectMultiProfile(const DevRequest& request, DevState& state) {
  auto started = startSession(request, state);
  if (auto* failed = std::get_if<DevResponse>(&started)) return *failed;
  const auto& session = std::get<SessionStart>(started);
  const json::Json& server = *session.server;
  json::Json record;
  const QStringList displaced = state.openConnection(session.deviceId, textOf(server, "id"), record);

  const QString host = textOf(server, "ip");
  // Read once and used in both tls_config and xray_config, so the two cannot name different hosts.
  const QString sni = json::text(server, "sni").value_or(QStringLiteral("edge.tarnek.test"));
  // Builds the fields the offers share. It captures record by reference and must run after
  // openConnection has filled it. The offers carry the same tunnel_ip because they are
  // alternatives for one connection.
  auto profile = [&](const char* protocol, int priority, qint64 port, const char* transport) {
    json::Json p = json::Json::object();
    p["protocol"] = protocol;
    p["priority"] = priority;
    p["endpoint"] = endpoint(host, port);
    p["transport"] = transport;
    p["server_public_key"] = server.value("public_key", "");
    p["tunnel_ip"] = record["tunnel_ip"];
    p["dns"] = server.value("dns", "10.8.0.1");
    p["allowed_ips"] = "0.0.0.0/0, ::/0";
    p["persistent_keepalive"] = 25;
    return p;
  };
  json::Json profiles = json::Json::array();
  // Port 0 is false, so a transport without a port is skipped. Priorities belong to the transport
  // and are not renumbered: a server with just a websocket port gives a single offer with priority
  // 3.
  if (const qint64 port = portOf(server, "wireguard")) profiles.push_back(profile("wireguard", 1, port, "udp"));
  if (const qint64 port = portOf(server, "amneziawg")) {
    json::Json p = profile("amneziawg", 2, port, "amneziawg");
    p["obfuscation"] = {{"mode", "amneziawg"}, {"jc", 4}, {"jmin", 40}, {"jmax", 70}, {"s1", 0}, {"s2", 0},
                        {"h1", 1},           {"h2", 2}, {"h3", 3},     {"h4", 4}};
    profiles.push_back(p);
  }
  if (const qint64 port = portOf(server, "websocket")) {
    json::Json p = profile("websocket", 3, port, "vless-ws-tls");
    p["tls_config"] = {{"sni", sni.toStdString()}, {"fingerprint", "chrome"}};
    // A lab server carries the VLESS id its real peer knows; the others get a fresh one.
    const QString vlessId =
        json::text(server, "vless_id").value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
    p["xray_config"] = {{"uuid", vlessId.toStdString()},
                        {"path", "/ws"},
                        {"sni", sni.toStdString()}};
    profiles.push_back(p);
  }

  json::Json data = json::Json::object();
  data["connection_id"] = record["connection_id"];
  data["server"] = {{"id", server.value("id", "")}, {"name", server.value("name", "")}, {"country", server.value("country_code", "")}};
  data["profiles"] = profiles;
  data["health_check"] = {{"interval_seconds", 30}, {"timeout_seconds", 5}, {"fail_threshold", 3}};
  json::Json names = json::Json::array();
  for (const QString& name : displaced) names.push_back(name.toStdString());
  data["displaced_devices"] = names;
  return DevResponse::data(data);
}

// POST /disconnect {"device_id","connection_id"}: ends that connection. Repeated notices, or one
// for a connection that is no longer current, succeed without a session summary.
DevResponse disconnect(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto deviceId = requiredText(body, "device_id", complaints);
  const auto connectionId = requiredText(body, "connection_id", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  if (!state.deviceOwnedBy(*deviceId, *userId)) {
    return deviceNotFound();
  }
  json::Json data = json::Json::object();
  // Set to null first, so the key is present in the reply even when nothing below matches.
  data["session"] = nullptr;
  const json::Json* current = state.connection(*deviceId);
  // The id must match the current record: a late notice for an earlier connection leaves the newer
  // one running. The connected flag keeps a record that has already ended from being ended again.
  if (current && json::text(*current, "connection_id") == connectionId && json::boolean(*current, "connected").value_or(false)) {
    // Read before endConnection, because current points at the state's own record and should not
    // be relied on after that call.
    const auto since = QDateTime::fromString(textOf(*current, "connected_at"), Qt::ISODate);
    state.endConnection(*deviceId, QStringLiteral("client_disconnect"));
    // A start later than now gives 0, not a negative length: now 1000 and start 940 give 60, start
    // 1010 gives 0.
    data["session"] = {{"duration_seconds", std::max<qint64>(0, state.nowSeconds() - since.toSecsSinceEpoch())},
                       {"bytes_sent", 0},
                       {"bytes_received", 0}};
  }
  return DevResponse::data(data);
}

// GET /connection/status[?device_id=…]: whether the service counts the device (by default the
// user's most recent one) as connected, and why it ended otherwise.
DevResponse status(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const QUrlQuery query(QString::fromLatin1(request.rawQuery));
  std::optional<QString> deviceId;
  // An item that is present but empty still counts as given, so it goes to the ownership check and
  // does not fall back to the latest device.
  if (query.hasQueryItem(QStringLiteral("device_id"))) {
    deviceId = query.queryItemValue(QStringLiteral("device_id"), QUrl::FullyDecoded);
    if (!state.deviceOwnedBy(*deviceId, *userId)) {
      return deviceNotFound();
    }
  } else {
    deviceId = state.latestDeviceOf(*userId);
  }
  if (deviceId) {
    // A failure set in the state for this device wins over its real record, which is not looked at
    // then.
    if (const auto forced = state.statusFailure(*deviceId)) {
      switch (*forced) {
        case 401: return unauthorized();
        case 403: return DevResponse::error(403, QStringLiteral("FORBIDDEN"), QStringLiteral("Acceso denegado."));
        case 404: return DevResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("La sesión ya no existe."));
        // Other codes go out bare: 503 is sent as status 503 with an empty body.
        default: return DevResponse::raw(*forced, {});
      }
    }
  }
  // Null covers both a user without a device and a device without a record; either way the reply
  // is a plain "not connected".
  const json::Json* record = deviceId ? state.connection(*deviceId) : nullptr;
  json::Json data = json::Json::object();
  if (!record) {
    data["connected"] = false;
    data["disconnect_reason"] = nullptr;
    return DevResponse::data(data);
  }
  const bool connected = json::boolean(*record, "connected").value_or(false);
  data["connected"] = connected;
  // The record is const, and operator[] on a const object needs the key to exist instead of adding
  // it. Records must therefore hold connection_id and disconnect_reason, and while connected also
  // tunnel_ip and connected_at.
  data["connection_id"] = (*record)["connection_id"];
  if (connected) {
    // The server may no longer be in the list; its name is then empty and the rest of the reply
    // still goes out.
    const json::Json* server = state.server(textOf(*record, "server_id"));
    data["server_name"] = server ? server->value("name", "") : "";
    data["tunnel_ip"] = (*record)["tunnel_ip"];
    data["connected_at"] = (*record)["connected_at"];
    data["is_throttled"] = false;
    data["bytes_sent"] = 0;
    data["bytes_received"] = 0;
  }
  data["disconnect_reason"] = (*record)["disconnect_reason"];
  return DevResponse::data(data);
}

}  // namespace

// The handlers sit in an unnamed namespace, so plain names such as connect and status cannot clash
// with those of other route files. A new handler needs the same signature and an entry here to be
// reachable.
void registerConnectionRoutes(DevService& service) {
  service.addRoute("POST", QStringLiteral("/connect"), &connect);
  service.addRoute("POST", QStringLiteral("/connect/multi-profile"), &connectMultiProfile);
  service.addRoute("POST", QStringLiteral("/disconnect"), &disconnect);
  service.addRoute("GET", QStringLiteral("/connection/status"), &status);
}

}  // namespace tarnek::dev
