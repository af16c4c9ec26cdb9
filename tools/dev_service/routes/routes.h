#pragma once

namespace tarnek::dev {

class DevService;

// One function per route family; later families add a line to registerAllRoutes.
void registerAuthRoutes(DevService& service);
void registerUserRoutes(DevService& service);

inline void registerAllRoutes(DevService& service) {
  registerAuthRoutes(service);
  registerUserRoutes(service);
}

}  // namespace tarnek::dev
