/*
 * Hands the close request on to the router; without a router nothing happens.
 */
#include "shared/extensions/context_extensions.h"

#include "core/router/app_router.h"

namespace tarnek {

void ScreenContext::cerrarPantalla(const QString& fallback) {
  if (router_ != nullptr) router_->cerrarPantalla(fallback);
}

}  // namespace tarnek
