/*
 * Controls a QWindow that may be attached later or be destroyed elsewhere. require() turns a
 * missing window into an exception, while screenSize and contentSize answer with nothing instead.
 * Outer sizes asked for become QWindow content sizes by subtracting frame(). An EventWatch for the
 * attached window filters close events by preventClose_ and passes closing and minimising to
 * listener_ through the event loop.
 */
#include "core/platform/desktop/window_service.h"

#include <QCloseEvent>
#include <QEvent>
#include <QObject>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/async/event_loop.h"

namespace tarnek::desktop {

namespace {

// Rounds to the nearest pixel, 419.5 to 420. NaN, infinity, zero and negative lengths give 0, and
// the cap of a million keeps the result within int.
int toPixels(double logical) {
  if (!std::isfinite(logical) || logical <= 0) return 0;
  return static_cast<int>(std::lround(std::min(logical, 1.0e6)));
}

}  // namespace

// Refuses close events while prevent-close is set and reports close requests and minimising to
// the listener on a later loop turn (the listener may destroy the window it is told about).
class QtWindowService::EventWatch final : public QObject {
 public:
  EventWatch(QtWindowService& service, QWindow* window) : service_(service), window_(window) {
    window->installEventFilter(this);
    QObject::connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility v) {
      if (v == QWindow::Minimized) tell(&WindowListener::onWindowMinimize);
    });
  }
  ~EventWatch() override {
    // The window may have been destroyed first; the QPointer is then null.
    if (window_) window_->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    // Told before the check, so the listener hears of a close request whether or not it is
    // refused.
    tell(&WindowListener::onWindowClose);
    if (!service_.preventClose_) return false;
    // Ignoring the event marks the close as refused; returning true keeps it from reaching the
    // window.
    event->ignore();
    return true;
  }

 private:
  void tell(void (WindowListener::*call)()) {
    // The watch may be replaced or destroyed before the posted call runs. The service owns the
    // watch, so a live watch also means that service_ is still there.
    QPointer<EventWatch> self(this);
    postToLoop([self, call] {
      if (self && self->service_.listener_) (self->service_.listener_->*call)();
    });
  }

  QtWindowService& service_;
  QPointer<QWindow> window_;
};

QtWindowService::QtWindowService(QWindow* window) { attach(window); }

// Defined here because unique_ptr needs the complete EventWatch to delete it.
QtWindowService::~QtWindowService() = default;

void QtWindowService::attach(QWindow* window) {
  // The old watch goes first, taking its filter off the previous window; a null `window` then
  // leaves none.
  watch_.reset();
  window_ = window;
  if (window) watch_ = std::make_unique<EventWatch>(*this, window);
}

QWindow& QtWindowService::require() const {
  if (!window_) throw std::runtime_error("window service: no window");
  return *window_;
}

void QtWindowService::ensureInitialized() { require(); }

void QtWindowService::setTitle(const QString& title) { require().setTitle(title); }

std::optional<WindowSize> QtWindowService::screenSize() const {
  if (!window_) return std::nullopt;
  const QScreen* screen = window_->screen();
  // Written as a negated comparison so that NaN is rejected too.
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
  // With a frame of 16 by 39, an outer size of 436 by 799 becomes a content size of 420 by 760.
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
  // The area's own origin counts on a second screen. For an area 1920 wide at x 0 and an outer
  // width of 436, x is 742; a left margin of 8 then puts the content at 750.
  const int x = area.x() + (area.width() - outer.width()) / 2;
  const int y = area.y() + (area.height() - outer.height()) / 2;
  // setPosition places the content; the frame's top-left sits at the position minus its margins.
  w.setPosition(x + m.left(), y + m.top());
}

void QtWindowService::show() { require().show(); }

void QtWindowService::restore() {
  QWindow& w = require();
  // Clears just the minimised flag, so a maximised flag set beside it survives.
  if (w.windowStates() & Qt::WindowMinimized) w.setWindowStates(w.windowStates() & ~Qt::WindowMinimized);
  if (!w.isVisible()) w.show();
}

void QtWindowService::focus() {
  QWindow& w = require();
  // Raising changes the stacking order only; keyboard focus is a separate request, which the
  // window system may turn down.
  w.raise();
  w.requestActivate();
}

void QtWindowService::hide() { require().hide(); }

bool QtWindowService::isVisible() const { return require().isVisible(); }

bool QtWindowService::isFocused() const { return require().isActive(); }

void QtWindowService::setPreventClose(bool prevent) { preventClose_ = prevent; }

void QtWindowService::destroy() {
  QWindow& w = require();
  // Must come before close(), whose close event the watch would otherwise refuse.
  preventClose_ = false;
  w.close();
  w.destroy();
}

void QtWindowService::setListener(WindowListener* listener) { listener_ = listener; }

}  // namespace tarnek::desktop
