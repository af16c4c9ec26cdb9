/*
 * Reduces window visibility and application activation to one lifecycle state and reports its
 * transitions. Both Qt signals lead to evaluate(), which reads the current values afresh and
 * compares the result with last_. Two signals for one change are therefore reported once.
 */
#include "app/window_lifecycle.h"

#include <QGuiApplication>

namespace tarnek::app {

AppLifecycleState lifecycleFor(QWindow::Visibility visibility, Qt::ApplicationState applicationState) {
  // Visibility is tested first, so a minimised window is Paused even while the application is
  // active.
  if (visibility == QWindow::Hidden || visibility == QWindow::Minimized) return AppLifecycleState::Paused;
  if (applicationState == Qt::ApplicationActive) return AppLifecycleState::Resumed;
  return AppLifecycleState::Inactive;
}

WindowLifecycleWatcher::WindowLifecycleWatcher(QWindow* window, std::function<void(AppLifecycleState)> onChange,
                                               QObject* parent, AppLifecycle* feed)
    : QObject(parent), window_(window), onChange_(std::move(onChange)), feed_(feed) {
  if (!window_) return;
  connect(window_, &QWindow::visibilityChanged, this, &WindowLifecycleWatcher::evaluate);
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &WindowLifecycleWatcher::evaluate);
  // The state at set-up is the baseline, not an event.
  last_ = lifecycleFor(window_->visibility(), QGuiApplication::applicationState());
}

void WindowLifecycleWatcher::evaluate() {
  // The application's signal can still arrive after the window is destroyed; the QPointer is null
  // by then.
  if (!window_) return;
  const AppLifecycleState now = lifecycleFor(window_->visibility(), QGuiApplication::applicationState());
  if (last_ == now) return;
  // Stored before the callbacks, so a nested evaluate() compares with the new state.
  last_ = now;
  if (onChange_) onChange_(now);
  if (feed_) feed_->report(now);
}

}  // namespace tarnek::app
