/*
 * Serves the app's version manifest, the installer files it points to, and the intake of user
 * reports. The three handlers share the document held by DevState::account(), reaching their part
 * of it through section(). The manifest's hash and the download itself both read their bytes
 * through downloadBytes(), so the two agree for the same file name.
 */
#include <QCryptographicHash>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

using json::Json;

// Returns a reference into the state's own document, so writes through it persist. A member that
// is missing or of another JSON type than `empty` is replaced first, which lets callers index or
// append without checking.
Json& section(DevState& state, const char* name, Json empty) {
  Json& account = state.account();
  if (!account.contains(name) || account[name].type() != empty.type()) account[name] = std::move(empty);
  return account[name];
}

// Gives the UTF-8 bytes of the text stored under the file name, or nothing when the name is absent
// or its value is not text.
std::optional<QByteArray> downloadBytes(DevState& state, const QString& file) {
  const Json& downloads = section(state, "downloads", Json::object());
  const auto text = json::text(downloads, file.toStdString());
  if (!text) return std::nullopt;
  return text->toUtf8();
}

// GET /app/version?platform=…&install_source=…: the seeded manifest. Its "installer" member
// becomes the download's https address on this stand-in and the SHA-256 of its bytes, unless
// the manifest gives them itself.
DevResponse appVersion(const DevRequest& request, DevState& state) {
  // A copy, so the members added and erased below never reach the stored manifest.
  Json manifest = section(state, "app_version", Json::object());
  if (const auto file = json::text(manifest, "installer")) {
    const QByteArray host = request.header("Host").value_or(QByteArrayLiteral("127.0.0.1"));
    if (!manifest.contains("url")) {
      manifest["url"] = QStringLiteral("https://%1/downloads/%2").arg(QString::fromLatin1(host), *file).toStdString();
    }
    if (!manifest.contains("sha256")) {
      // For a file name without stored bytes the manifest goes out with an address but no hash.
      if (const auto bytes = downloadBytes(state, *file)) {
        manifest["sha256"] = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex().toStdString();
      }
    }
    manifest.erase("installer");
  }
  return DevResponse::data(manifest);
}

// GET /downloads/:file (outside /v1): the seeded bytes as an octet stream.
DevResponse download(const DevRequest& request, DevState& state) {
  const auto bytes = downloadBytes(state, request.params.value(QStringLiteral("file")));
  if (!bytes) return DevResponse::raw(404, QByteArrayLiteral("not found"), "text/plain");
  return DevResponse::raw(200, *bytes, "application/octet-stream");
}

// POST /reportes {mensaje, tipo, version_app?, plataforma, version_so}: recorded as sent.
DevResponse reporte(const DevRequest& request, DevState& state) {
  if (!authenticatedUser(request, state)) return unauthorized();
  const Json body = bodyObject(request);
  // Both fields are checked before answering, so a body lacking both gets two complaints in one
  // 422.
  Json complaints = Json::array();
  requiredText(body, "mensaje", complaints);
  requiredText(body, "tipo", complaints);
  if (!complaints.empty()) return validationFailed(complaints);
  Json& all = section(state, "reportes", Json::array());
  all.push_back(body);
  Json out = Json::object();
  // Numbered after the append: the first report in an empty list becomes rep_1.
  out["id"] = "rep_" + std::to_string(all.size());
  return DevResponse::data(out, 201);
}

}  // namespace

void registerUpdateRoutes(DevService& service) {
  service.addRoute("GET", QStringLiteral("/app/version"), &appVersion);
  service.addRoute("GET", QStringLiteral("/downloads/:file"), &download);
  service.addRoute("POST", QStringLiteral("/reportes"), &reporte);
}

}  // namespace tarnek::dev
