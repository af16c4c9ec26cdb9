#pragma once

#include <QVector>
#include <functional>
#include <memory>

#include "core/platform/desktop/tray_service.h"
#include "core/platform/windows/tray_icon.h"

namespace tarnek::desktop {

// TrayService over the shell's notification area (core/platform/windows/tray_icon), for
// Windows. The icon reports from inside a window message: the listener hears of presses and
// menu choices on a later loop turn, and only while this service and the listener are there.
class Win32TrayService final : public TrayService {
 public:
  Win32TrayService();
  ~Win32TrayService() override;

  void setListener(TrayListener* listener) override;
  bool isAvailable() const override;
  // The .ico file at `path`; the bundled icon when the shell cannot load that file.
  QCoro::Task<void> setIcon(QString path) override;
  QCoro::Task<void> setToolTip(QString toolTip) override;
  QCoro::Task<void> setContextMenu(QVector<TrayMenuEntry> entries) override;
  void popUpContextMenu() override;
  void showMessage(const QString& title, const QString& body) override;
  void destroy() override;

 private:
  void tell(std::function<void(TrayListener&)> event);
  void chosen(std::size_t index);
  void setBundledIcon();

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  TrayListener* listener_ = nullptr;
  QVector<TrayMenuEntry> entries_;
  win::TrayIcon icon_;  // last: its callbacks read the fields above
};

}  // namespace tarnek::desktop
