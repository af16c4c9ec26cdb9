#include "core/platform/desktop/tray_service.h"

#ifdef Q_OS_WIN
#include "core/platform/desktop/win32_tray_service.h"
#else
#include "core/platform/desktop/sni_tray_service.h"
#endif

namespace tarnek::desktop {

std::unique_ptr<TrayService> TrayService::forPlatform() {
#ifdef Q_OS_WIN
  return std::make_unique<Win32TrayService>();
#else
  return std::make_unique<SniTrayService>();
#endif
}

}  // namespace tarnek::desktop
