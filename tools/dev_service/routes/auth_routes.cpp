#include "dev_service/routes/route_helpers.h"
#include "dev_service/routes/routes.h"

namespace tarnek::dev {

namespace {

// POST /auth/refresh {"refresh_token"}: rotates the refresh token and mints a new access token.
DevResponse refresh(const DevRequest& request, DevState& state) {
  const auto body = request.json();
  const auto sent = body ? json::text(*body, "refresh_token") : std::nullopt;
  if (!sent) {
    return DevResponse::error(422, QStringLiteral("VALIDATION_ERROR"), QStringLiteral("Falta refresh_token."),
                              json::Json{{"validation", json::Json::array({{{"field", "refresh_token"}, {"code", "REQUIRED"}}})}});
  }
  const auto userId = state.userForRefreshToken(*sent);
  if (!userId) {
    return DevResponse::error(401, QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("El token de sesión no es válido."));
  }
  state.revokeRefreshToken(*sent);
  json::Json data = json::Json::object();
  data["access_token"] = state.mintAccessToken(*userId).toStdString();
  data["refresh_token"] = state.mintRefreshToken(*userId).toStdString();
  data["token_type"] = "Bearer";
  data["expires_in"] = 900;
  if (auto user = state.userRecord(*userId)) data["user"] = *user;
  return DevResponse::data(data);
}

}  // namespace

void registerAuthRoutes(DevService& service) { service.addRoute("POST", QStringLiteral("/auth/refresh"), &refresh); }

}  // namespace tarnek::dev
