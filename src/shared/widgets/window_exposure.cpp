/*
 * Follows one item to whatever window holds it and reduces that window's state to one flag.
 * setItem() and the item's windowChanged lead to watch(), which moves the event filter and the
 * visibility connection to the new window and ends in evaluate(), which signals only when the
 * answer flips.
 */
#include "shared/widgets/window_exposure.h"

#include <QEvent>
#include <QQuickWindow>

namespace tarnek {

WindowExposure::WindowExposure(QObject* parent) : QObject(parent) {}

void WindowExposure::setItem(QQuickItem* item) {
  if (item_ == item) return;
  if (item_) disconnect(item_, &QQuickItem::windowChanged, this, nullptr);
  item_ = item;
  if (item_) connect(item_, &QQuickItem::windowChanged, this, [this](QQuickWindow* w) { watch(w); });
  // The item may already sit in a window, and no windowChanged would announce that one.
  watch(item_ ? item_->window() : nullptr);
  emit itemChanged();
}

bool WindowExposure::isOnScreen(const QWindow* window) {
  if (!window || !window->isVisible() || !window->isExposed()) return false;
  const QWindow::Visibility v = window->visibility();
  return v != QWindow::Hidden && v != QWindow::Minimized;
}

void WindowExposure::watch(QWindow* window) {
  if (window_ == window) return evaluate();
  if (window_) window_->removeEventFilter(this);
  disconnect(visibility_);
  window_ = window;
  if (window_) {
    window_->installEventFilter(this);
    visibility_ = connect(window_, &QWindow::visibilityChanged, this, [this] { evaluate(); });
  }
  evaluate();
}

bool WindowExposure::eventFilter(QObject* watched, QEvent* event) {
  // Exposure is decided before the event reaches the window: read it once that has happened.
  if (watched == window_ && (event->type() == QEvent::Expose || event->type() == QEvent::Show ||
                             event->type() == QEvent::Hide)) {
    // With this object as context, a call still queued when it is destroyed is dropped.
    QMetaObject::invokeMethod(this, [this] { evaluate(); }, Qt::QueuedConnection);
  }
  return QObject::eventFilter(watched, event);
}

void WindowExposure::evaluate() {
  const bool now = isOnScreen(window_);
  if (now == exposed_) return;
  exposed_ = now;
  emit exposedChanged();
}

}  // namespace tarnek
