/*
 * Registers the routes with which signed-in users read their own record and choose their language.
 * Both handlers take the user from the bearer token, not from the path or body, and answer 401
 * before looking at anything else.
 */
#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

void registerUserRoutes(DevService& service) {
  // GET /users/me: the signed-in user's record.
  service.addRoute("GET", QStringLiteral("/users/me"), [](const DevRequest& request, DevState& state) {
    const auto userId = authenticatedUser(request, state);
    if (!userId) return unauthorized();
    return DevResponse::data(*state.userRecord(*userId));
  });
  // PUT /users/me/language {"language": "es" | "en"}: the language of the service's e-mails.
  service.addRoute("PUT", QStringLiteral("/users/me/language"), [](const DevRequest& request, DevState& state) {
    const auto userId = authenticatedUser(request, state);
    if (!userId) return unauthorized();
    const auto language = json::text(bodyObject(request), "language");
    // The match is exact: "EN" or "es-MX" is refused like a missing value. A body that is not a
    // JSON object arrives here as an empty one and gets the same 422.
    if (!language || (*language != QLatin1String("es") && *language != QLatin1String("en"))) {
      return validationFailed(json::Json::array({validationEntry("language", "INVALID")}));
    }
    (*state.user(*userId))["language"] = json::str(*language);
    json::Json answer = json::Json::object();
    answer["language"] = json::str(*language);
    return DevResponse::data(answer);
  });
}

}  // namespace tarnek::dev
