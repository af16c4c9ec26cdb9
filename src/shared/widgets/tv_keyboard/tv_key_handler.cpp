/*
 * Installs an event filter on the scope's window, follows the scope when it changes windows, and
 * offers key presses to the `pressed` handlers.
 */
#include "shared/widgets/tv_keyboard/tv_key_handler.h"

#include <QKeyEvent>
#include <QQuickWindow>

namespace tarnek {

TvKeyHandler::~TvKeyHandler() {
  if (window_) window_->removeEventFilter(this);
}

void TvKeyHandler::setScope(QQuickItem* scope) {
  if (scope == scope_) return;
  if (scope_) disconnect(windowConnection_);
  scope_ = scope;
  if (scope_) windowConnection_ = connect(scope_, &QQuickItem::windowChanged, this, &TvKeyHandler::attach);
  // Runs for a null scope too, which takes the filter off the old window.
  attach();
  emit scopeChanged();
}

void TvKeyHandler::setEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  emit enabledChanged();
}

void TvKeyHandler::attach() {
  QQuickWindow* window = scope_ ? scope_->window() : nullptr;
  if (window == window_) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window;
  if (window_) window_->installEventFilter(this);
}

bool TvKeyHandler::eventFilter(QObject* watched, QEvent* event) {
  if (!enabled_ || event->type() != QEvent::KeyPress || watched != window_ || !scope_) return false;
  QQuickItem* focus = window_->activeFocusItem();
  if (!focus || (focus != scope_ && !scope_->isAncestorOf(focus))) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  // Lives on the stack: handlers must decide during the emit and not keep the pointer.
  TvKeyEvent seen(key->key(), key->isAutoRepeat());
  emit pressed(&seen);
  // True stops the press here, before the window passes it to the focused item.
  return seen.accepted();
}

}  // namespace tarnek
