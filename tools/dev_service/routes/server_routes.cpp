#include <QUrlQuery>
#include <algorithm>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

// The members of a server the client sees; addresses, keys and ports stay inside.
json::Json publicServer(const json::Json& stored) {
  static const char* kPublic[] = {"id",     "name",       "country_code", "country_name",       "city",
                                  "load_percent", "status", "is_premium", "tags", "latency_estimate_ms"};
  json::Json out = json::Json::object();
  for (const char* key : kPublic) {
    if (stored.contains(key)) out[key] = stored[key];
  }
  return out;
}

// GET /servers[?sort=load]: the server list, lowest load first when asked (ties keep the seed's
// order), otherwise in the seed's order.
DevResponse servers(const DevRequest& request, DevState& state) {
  if (!authenticatedUser(request, state)) return unauthorized();
  std::vector<json::Json> list(state.servers().begin(), state.servers().end());
  const QUrlQuery query(QString::fromLatin1(request.rawQuery));
  if (query.queryItemValue(QStringLiteral("sort")) == QLatin1String("load")) {
    std::stable_sort(list.begin(), list.end(), [](const json::Json& a, const json::Json& b) {
      return json::number(a, "load_percent").value_or(0) < json::number(b, "load_percent").value_or(0);
    });
  }
  json::Json out = json::Json::array();
  for (const auto& s : list) out.push_back(publicServer(s));
  return DevResponse::data(out);
}

// GET /bandwidth/usage: the signed-in user's usage in the current period.
DevResponse bandwidthUsage(const DevRequest& request, DevState& state) {
  const auto userId = authenticatedUser(request, state);
  if (!userId) return unauthorized();
  return DevResponse::data(state.bandwidthUsage(*userId));
}

}  // namespace

void registerServerRoutes(DevService& service) {
  service.addRoute("GET", QStringLiteral("/servers"), &servers);
  service.addRoute("GET", QStringLiteral("/bandwidth/usage"), &bandwidthUsage);
}

}  // namespace tarnek::dev
