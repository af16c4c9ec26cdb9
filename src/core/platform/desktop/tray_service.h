#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVector>
#include <memory>

#include "core/platform/desktop/tray_model.h"

namespace tarnek::desktop {

// Told about presses on the tray icon and clicks in its menu. Releases are not reported.
class TrayListener {
 public:
  virtual ~TrayListener() = default;
  virtual void onTrayIconLeftPress() = 0;
  virtual void onTrayIconRightPress() = 0;
  virtual void onTrayMenuItemClick(const TrayMenuEntry& entry) = 0;
};

// The system-tray icon with its tool tip and context menu.
class TrayService {
 public:
  virtual ~TrayService() = default;

  // One listener at a time; nullptr removes it.
  virtual void setListener(TrayListener* listener) = 0;
  // Whether a tray host (a notification area) is running now.
  virtual bool isAvailable() const = 0;
  // Shows the icon from the file at `path`; the bundled icon when that file cannot be read.
  virtual QCoro::Task<void> setIcon(QString path) = 0;
  virtual QCoro::Task<void> setToolTip(QString toolTip) = 0;
  // Replaces the whole context menu.
  virtual QCoro::Task<void> setContextMenu(QVector<TrayMenuEntry> entries) = 0;
  // Pops the context menu up at the pointer, unless it is open already.
  virtual void popUpContextMenu() = 0;
  // A balloon by the icon (a toast on Windows 10 and later); nothing without an icon.
  virtual void showMessage(const QString& title, const QString& body) = 0;
  // Removes the icon; later calls set it up anew.
  virtual void destroy() = 0;

  // The icon shown when the file given to setIcon cannot be read.
  static constexpr const char* kBundledIcon = ":/TarnekVpn/resources/tray/tray_icon.png";

  // Windows: the notification area through the shell; elsewhere: a StatusNotifierItem on the
  // session bus, or none when no session bus is reachable.
  static std::unique_ptr<TrayService> forPlatform();
};

}  // namespace tarnek::desktop
