#include "core/platform/desktop/window_service.h"

#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tarnek::desktop {

namespace {

int toPixels(double logical) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  return static_cast<int>(std::lround(std::min(logical, 1.0e6)));
}

}  // namespace

QtWindowService::QtWindowService(QWindow* window) : window_(window) {}

void QtWindowService::attach(QWindow* window) { window_ = window; }

QWindow& QtWindowService::require() const {
  if (!window_) throw std::runtime_error("window service: no window");
  return *window_;
}

void QtWindowService::ensureInitialized() { require(); }

void QtWindowService::setTitle(const QString& title) { require().setTitle(title); }

std::optional<WindowSize> QtWindowService::screenSize() const {
  if (!window_) return std::nullopt;
  const QScreen* screen = window_->screen();
  if (!screen || !(screen->devicePixelRatio() > 0)) return std::nullopt;
  // QScreen reports device-independent (logical) pixels already.
  const QSize s = screen->size();
  if (s.isEmpty()) return std::nullopt;
  return WindowSize{double(s.width()), double(s.height())};
}

std::optional<WindowSize> QtWindowService::contentSize() const {
  if (!window_ || !(window_->devicePixelRatio() > 0)) return std::nullopt;
  const QSize s = window_->size();
  return WindowSize{double(s.width()), double(s.height())};
}

WindowSize QtWindowService::size() const {
  const QRect outer = require().frameGeometry();
  return {double(outer.width()), double(outer.height())};
}

WindowSize QtWindowService::frame() const {
  const QWindow& w = require();
  const QMargins m = w.frameMargins();
  return {double(std::max(0, m.left() + m.right())), double(std::max(0, m.top() + m.bottom()))};
}

// QWindow sizes are content sizes: take the frame back off the outer size asked for.
void QtWindowService::setMinimumSize(WindowSize outer) {
  const WindowSize f = frame();
  require().setMinimumSize(QSize(toPixels(outer.width - f.width), toPixels(outer.height - f.height)));
}

void QtWindowService::setSize(WindowSize outer) {
  const WindowSize f = frame();
  require().resize(toPixels(outer.width - f.width), toPixels(outer.height - f.height));
}

void QtWindowService::center() {
  QWindow& w = require();
  const QScreen* screen = w.screen();
  if (!screen) throw std::runtime_error("window service: no screen");
  const QRect area = screen->availableGeometry();
  const QRect outer = w.frameGeometry();
  const QMargins m = w.frameMargins();
  const int x = area.x() + (area.width() - outer.width()) / 2;
  const int y = area.y() + (area.height() - outer.height()) / 2;
  // setPosition places the content; the frame's top-left sits at the position minus its margins.
  w.setPosition(x + m.left(), y + m.top());
}

void QtWindowService::show() { require().show(); }

void QtWindowService::restore() {
  QWindow& w = require();
  if (w.windowStates() & Qt::WindowMinimized) w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
  if (!w.isVisible()) w.show();
}

void QtWindowService::focus() {
  QWindow& w = require();
  w.raise();
  w.requestActivate();
}

}  // namespace tarnek::desktop
