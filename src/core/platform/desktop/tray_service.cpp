#include "core/platform/desktop/tray_service.h"

#ifdef Q_OS_WIN
#include "core/platform/desktop/win32_tray_service.h"
#else
#include "core/platform/desktop/dbus_session_bus.h"
#include "core/platform/desktop/sni_tray_service.h"
#endif

namespace tarnek::desktop {

#ifndef Q_OS_WIN
namespace {

// No session bus to put an item on: never available, and every call does nothing.
class NoTrayService final : public TrayService {
 public:
  void setListener(TrayListener*) override {}
  bool isAvailable() const override { return false; }
  // co_return makes this a coroutine that finishes without waiting, so a caller awaiting it simply
  // carries on.
  QCoro::Task<void> setIcon(QString) override { co_return; }
  QCoro::Task<void> setToolTip(QString) override { co_return; }
  QCoro::Task<void> setContextMenu(QVector<TrayMenuEntry>) override { co_return; }
  void popUpContextMenu() override {}
  void showMessage(const QString&, const QString&) override {}
  void destroy() override {}
};

}  // namespace
#endif

std::unique_ptr<TrayService> TrayService::forPlatform() {
#ifdef Q_OS_WIN
  return std::make_unique<Win32TrayService>();
#else
  // Checked once, here: a bus that appears later does not replace the NoTrayService already handed
  // out.
  if (!sessionBusReachable()) return std::make_unique<NoTrayService>();
  return std::make_unique<SniTrayService>();
#endif
}

}  // namespace tarnek::desktop
