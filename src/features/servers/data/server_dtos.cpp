/*
 * Converts a server entry between JSON and ServerDto, and prints it as text. Reading is all or
 * nothing: a missing required member or an optional one of the wrong type rejects the entry, while
 * an absent or null optional member keeps its default. Writing emits the full set of members, so
 * its output has the shape that reading expects.
 */
#include "features/servers/data/server_dtos.h"

#include "core/json/json.h"

namespace tarnek {

std::optional<ServerDto> ServerDto::fromJson(const nlohmann::ordered_json& j) {
  using json::Json;
  if (!j.is_object()) return std::nullopt;
  ServerDto s;
  auto id = json::text(j, "id");
  auto name = json::text(j, "name");
  auto code = json::text(j, "country_code");
  auto country = json::text(j, "country_name");
  auto city = json::text(j, "city");
  auto load = json::number(j, "load_percent");
  auto status = json::text(j, "status");
  // Checked once after all the reads, so the dereferences below are valid; an empty string passes,
  // since only presence and type matter.
  if (!id || !name || !code || !country || !city || !load || !status) return std::nullopt;
  s.id = *id;
  s.name = *name;
  s.countryCode = *code;
  s.countryName = *country;
  s.city = *city;
  s.loadPercent = *load;
  s.status = *status;
  if (const Json* p = json::member(j, "is_premium"); p && !p->is_null()) {
    if (!p->is_boolean()) return std::nullopt;
    s.isPremium = p->get<bool>();
  }
  if (const Json* t = json::member(j, "tags"); t && !t->is_null()) {
    if (!t->is_array()) return std::nullopt;
    // One tag that cannot be read as text rejects the whole server, not just that tag.
    for (const auto& e : *t) {
      auto text = json::asText(e);
      if (!text) return std::nullopt;
      s.tags << *text;
    }
  }
  if (const Json* l = json::member(j, "latency_estimate_ms"); l && !l->is_null()) {
    s.latencyEstimateMs = json::asTruncatedInteger(*l);
    // A value that is present but not convertible is an error; it must not pass for "no estimate".
    if (!s.latencyEstimateMs) return std::nullopt;
  }
  return s;
}

nlohmann::ordered_json ServerDto::toJson() const {
  json::Json j = json::Json::object();
  j["id"] = json::str(id);
  j["name"] = json::str(name);
  j["country_code"] = json::str(countryCode);
  j["country_name"] = json::str(countryName);
  j["city"] = json::str(city);
  j["load_percent"] = loadPercent;
  j["status"] = json::str(status);
  j["is_premium"] = isPremium;
  json::Json tagList = json::Json::array();
  for (const auto& t : tags) tagList.push_back(json::str(t));
  j["tags"] = tagList;
  // The key is written even without an estimate; fromJson reads the null back as absent.
  j["latency_estimate_ms"] = latencyEstimateMs ? json::Json(*latencyEstimateMs) : json::Json(nullptr);
  return j;
}

QString ServerDto::toString() const {
  return QStringLiteral(
             "ServerDto(id: %1, name: %2, countryCode: %3, countryName: %4, city: %5, loadPercent: %6, status: %7, "
             "isPremium: %8, tags: [%9], latencyEstimateMs: %10)")
      .arg(id, name, countryCode, countryName, city, QString::number(loadPercent), status,
           isPremium ? QStringLiteral("true") : QStringLiteral("false"), tags.join(QStringLiteral(", ")),
           latencyEstimateMs ? QString::number(*latencyEstimateMs) : QStringLiteral("null"));
}

}  // namespace tarnek
