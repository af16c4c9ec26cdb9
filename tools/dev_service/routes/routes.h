/*
 * Gathers the registration of ten route families behind registerAllRoutes, so a caller that holds
 * a DevService needs a single call. The functions are declared here and defined elsewhere.
 */
#pragma once

namespace tarnek::dev {

class DevService;

// One function per route family; later families add a line to registerAllRoutes.
void registerAuthRoutes(DevService& service);
void registerUserRoutes(DevService& service);
void registerDeviceRoutes(DevService& service);
void registerConnectionRoutes(DevService& service);
void registerServerRoutes(DevService& service);
void registerManagerRoutes(DevService& service);
void registerAccountRoutes(DevService& service);
void registerUpdateRoutes(DevService& service);
void registerManualPaymentRoutes(DevService& service);
void registerAccountDeletionRoutes(DevService& service);

// Uses each registrar above, so a program that calls this must link all ten definitions; leaving
// one out fails at link time.
inline void registerAllRoutes(DevService& service) {
  registerAuthRoutes(service);
  registerUserRoutes(service);
  registerDeviceRoutes(service);
  registerConnectionRoutes(service);
  registerServerRoutes(service);
  registerManagerRoutes(service);
  registerAccountRoutes(service);
  registerUpdateRoutes(service);
  registerManualPaymentRoutes(service);
  registerAccountDeletionRoutes(service);
}

}  // namespace tarnek::dev
