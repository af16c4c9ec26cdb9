#pragma once

#include "dev_service/dev_service.h"

namespace tarnek::dev {

inline DevResponse unauthorized() {
  return DevResponse::error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("Sesión expirada. Inicia sesión de nuevo."));
}

// The signed-in user of a request with a valid bearer token.
inline std::optional<QString> authenticatedUser(const DevRequest& request, const DevState& state) {
  const auto token = request.bearer();
  return token ? state.userForAccessToken(*token) : std::nullopt;
}

}  // namespace tarnek::dev
