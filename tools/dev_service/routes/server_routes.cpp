#include <QUrlQuery>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

// Country names in Spanish; the seed holds the English ones.
std::optional<std::string> spanishCountryName(const QString& code) {
  static const std::map<QString, std::string> kNames = {
      {QStringLiteral("US"), "Estados Unidos"}, {QStringLiteral("CA"), "Canadá"},
      {QStringLiteral("MX"), "México"},         {QStringLiteral("BR"), "Brasil"},
      {QStringLiteral("ES"), "España"},         {QStringLiteral("DE"), "Alemania"},
      {QStringLiteral("NL"), "Países Bajos"},   {QStringLiteral("GB"), "Reino Unido"},
      {QStringLiteral("FR"), "Francia"},        {QStringLiteral("JP"), "Japón"},
      {QStringLiteral("SG"), "Singapur"}};
  const auto found = kNames.find(code.toUpper());
  return found == kNames.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// The language the client asked for ("es" unless it said "en"), as the service reads it.
bool asksForEnglish(const DevRequest& request) {
  return request.header("X-Tarnek-Lang").value_or(QByteArray()).trimmed().toLower().startsWith("en");
}

// The members of a server the client sees, with the country named in the client's language;
// addresses, keys and ports stay inside.
json::Json publicServer(const json::Json& stored, bool english) {
  static const char* kPublic[] = {"id",     "name",       "country_code", "country_name",       "city",
                                  "load_percent", "status", "is_premium", "tags", "latency_estimate_ms"};
  json::Json out = json::Json::object();
  for (const char* key : kPublic) {
    if (stored.contains(key)) out[key] = stored[key];
  }
  if (!english && out.contains("country_name")) {
    if (auto name = spanishCountryName(json::text(stored, "country_code").value_or(QString()))) out["country_name"] = *name;
  }
  return out;
}

// GET /servers[?sort=load]: the server list, lowest load first when asked (ties keep the seed's
// order), otherwise in the seed's order; country names in the language of X-Tarnek-Lang.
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
  const bool english = asksForEnglish(request);
  for (const auto& s : list) out.push_back(publicServer(s, english));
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
