#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <functional>

#include "app/tarnek_vpn_app.h"

namespace tarnek::app {

// Lifecycle of the window: hidden or minimised is paused; shown with the application active is
// resumed; shown without focus is inactive.
AppLifecycleState lifecycleFor(QWindow::Visibility visibility, Qt::ApplicationState applicationState);

// Reports the window's lifecycle to `onChange` whenever it changes, then to `feed` (the
// broadcast screens watch) when one is given.
class WindowLifecycleWatcher final : public QObject {
  Q_OBJECT
 public:
  WindowLifecycleWatcher(QWindow* window, std::function<void(AppLifecycleState)> onChange,
                         QObject* parent = nullptr, AppLifecycle* feed = nullptr);

 private:
  void evaluate();

  QPointer<QWindow> window_;
  std::function<void(AppLifecycleState)> onChange_;
  std::optional<AppLifecycleState> last_;
  AppLifecycle* feed_ = nullptr;
};

}  // namespace tarnek::app
