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
}

}  // namespace tarnek::dev
