#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

#include <QUrl>

namespace tarnek::dev {

namespace {

// The device as the client reads it (without the owner).
json::Json publicDevice(const json::Json& stored) {
  json::Json record = stored;
  record.erase("user_id");
  return record;
}

// POST /devices {"name","platform","public_key"}: registers a device of the signed-in user.
// A public key that is already registered (to anyone) answers 409 PUBLIC_KEY_EXISTS.
DevResponse registerDevice(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto name = requiredText(body, "name", complaints);
  const auto platform = requiredText(body, "platform", complaints);
  const auto publicKey = requiredText(body, "public_key", complaints);
  if (publicKey && !isKey32(*publicKey)) complaints.push_back(validationEntry("public_key", "INVALID_VALUE"));
  if (!complaints.empty()) return validationFailed(complaints);
  if (state.publicKeyKnown(*publicKey)) {
    return DevResponse::error(409, QStringLiteral("PUBLIC_KEY_EXISTS"), QStringLiteral("Esa clave pública ya está registrada."));
  }
  return DevResponse::data(publicDevice(state.addDevice(*userId, *name, *platform, *publicKey)), 201);
}

// The device as the client reads it, with its live connection (null when it has none).
json::Json listedDevice(const json::Json& stored, const DevState& state) {
  json::Json record = publicDevice(stored);
  const json::Json* live = state.connection(json::text(stored, "id").value_or(QString()));
  if (live == nullptr) {
    record["connection"] = nullptr;
    return record;
  }
  const json::Json* server = state.server(json::text(*live, "server_id").value_or(QString()));
  json::Json connection = json::Json::object();
  connection["connected"] = json::boolean(*live, "connected").value_or(false);
  connection["server_name"] = server ? server->value("name", "") : "";
  connection["server_country"] = server ? server->value("country_code", "") : "";
  connection["tunnel_ip"] = live->value("tunnel_ip", "");
  connection["connected_at"] = live->value("connected_at", "");
  record["connection"] = std::move(connection);
  return record;
}

// GET /devices: the signed-in user's devices in registration order.
DevResponse listDevices(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  json::Json list = json::Json::array();
  for (const json::Json& device : state.devices()) {
    if (json::text(device, "user_id") == *userId) list.push_back(listedDevice(device, state));
  }
  return DevResponse::data(list);
}

// DELETE /devices/:id (percent-decoded): removes one of the user's devices and ends its
// connection; anyone else's device, or none, answers DEVICE_NOT_FOUND.
DevResponse removeDevice(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  const QString id = QUrl::fromPercentEncoding(request.params.value(QStringLiteral("id")).toUtf8());
  if (!state.deviceOwnedBy(id, *userId)) return deviceNotFound();
  state.endConnection(id, QStringLiteral("device_removed"));
  json::Json& devices = state.devices();
  for (auto it = devices.begin(); it != devices.end(); ++it) {
    if (json::text(*it, "id") == id) {
      devices.erase(it);
      break;
    }
  }
  return DevResponse::data({{"removed", true}});
}

// POST /telemetry/funnel {"step","install_hash","platform","app_version"?}: stores the event.
// No sign-in needed: the install hash is the only identity.
DevResponse funnel(const DevRequest& request, DevState& state) {
  static const QStringList kSteps = {QStringLiteral("app_instalada"), QStringLiteral("registro_iniciado"),
                                     QStringLiteral("primer_connect_intentado"),
                                     QStringLiteral("primer_connect_conseguido")};
  static const QRegularExpression kHash(QStringLiteral("^[0-9a-f]{64}$"));
  const json::Json body = bodyObject(request);
  json::Json complaints = json::Json::array();
  const auto step = requiredText(body, "step", complaints);
  const auto hash = requiredText(body, "install_hash", complaints);
  requiredText(body, "platform", complaints);
  if (step && !kSteps.contains(*step)) complaints.push_back(validationEntry("step", "INVALID_VALUE"));
  if (hash && !kHash.match(*hash).hasMatch()) complaints.push_back(validationEntry("install_hash", "INVALID_VALUE"));
  if (!complaints.empty()) return validationFailed(complaints);
  state.funnelEvents().push_back(body);
  return DevResponse::data({{"recorded", true}});
}

}  // namespace

void registerDeviceRoutes(DevService& service) {
  service.addRoute("POST", QStringLiteral("/devices"), &registerDevice);
  service.addRoute("GET", QStringLiteral("/devices"), &listDevices);
  service.addRoute("DELETE", QStringLiteral("/devices/:id"), &removeDevice);
  service.addRoute("POST", QStringLiteral("/telemetry/funnel"), &funnel);
}

}  // namespace tarnek::dev
