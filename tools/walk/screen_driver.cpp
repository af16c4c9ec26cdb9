/*
 * Looks items up in a live Qt Quick window's visual tree, sends them synthetic mouse and key
 * events, and reads back what shows. Lookups run through all(), which lists matches in paint
 * order, so the last match is the topmost. Waiting is done by spinning the event loop on the
 * calling thread, so handlers, timers and QML bindings run inside waitUntil() and pause() and may
 * move or delete items a caller still holds. For that reason it is better to look an item up again
 * after a wait than to keep its pointer.
 */
#include "screen_driver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QTextStream>
#include <algorithm>

namespace tarnek::walk {
namespace {

// Children in paint order: a later sibling (or a higher z) is drawn over an earlier one.
void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& keep, std::vector<QQuickItem*>& out) {
  // Ends the descent for the whole subtree. A child inside a transparent parent still reports its
  // own opacity of 1, so testing the child alone would let it through.
  if (!item->isVisible() || item->opacity() <= 0.01) return;
  // An item that is not kept is still descended into, because a container centred outside the
  // window can have children inside it.
  if (keep(item)) out.push_back(item);
  QList<QQuickItem*> children = item->childItems();
  // Siblings with equal z are painted in child order, and the stable sort keeps that order; an
  // unstable one could make find() pick the covered item of two.
  std::stable_sort(children.begin(), children.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
  for (QQuickItem* child : children) collect(child, keep, out);
}

}  // namespace

// Only the centre counts, since click() aims there. In a window 800 wide, an item at x 700 with
// width 300 has its centre at 850 and is off screen, although its left part shows.
bool ScreenDriver::onScreen(QQuickItem* item) const {
  const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const QPointF centre = box.center();
  return box.width() > 0 && box.height() > 0 && centre.x() >= 0 && centre.y() >= 0 && centre.x() < window_->width() &&
         centre.y() < window_->height();
}

std::vector<QQuickItem*> ScreenDriver::all(const std::function<bool(QQuickItem*)>& match) const {
  std::vector<QQuickItem*> out;
  if (!window_) return out;
  collect(window_->contentItem(), [&](QQuickItem* i) { return onScreen(i) && match(i); }, out);
  return out;
}

QQuickItem* ScreenDriver::find(const std::function<bool(QQuickItem*)>& match) const {
  const auto found = all(match);
  // Topmost among the matches only: an item that does not match may still be drawn over it.
  return found.empty() ? nullptr : found.back();
}

QQuickItem* ScreenDriver::byName(const QString& objectName) const {
  return find([&](QQuickItem* i) { return i->objectName() == objectName; });
}

QQuickItem* ScreenDriver::byText(const QString& text) const {
  return find([&](QQuickItem* i) {
    const QVariant v = i->property("text");
    // Items without a `text` property give an invalid variant that converts to an empty string, so
    // without isValid() a search for empty text would match them.
    return v.isValid() && v.toString() == text;
  });
}

QQuickItem* ScreenDriver::waitFor(const std::function<QQuickItem*()>& lookup, int limitMs) {
  QQuickItem* found = nullptr;
  // The lookup runs afresh on each pass, so the pointer returned was found after the last events
  // were processed.
  waitUntil([&] { return (found = lookup()) != nullptr; }, limitMs);
  return found;
}

bool ScreenDriver::waitUntil(const std::function<bool()>& done, int limitMs) {
  QDeadlineTimer deadline(limitMs);
  // The condition is tested before the deadline, so a limit of 0 still gets one try and a success
  // during the last round of events counts.
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

void ScreenDriver::pause(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

void ScreenDriver::click(QQuickItem* item) {
  // pause() runs events that can delete the item, and the guarded pointer turns null when they do.
  QPointer<QQuickItem> target(item);
  if (!target || !window_) return;
  auto centreOf = [&] { return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint(); };
  // Pointed at again until it stays put: content arriving late, or a page still sliding in,
  // moves it, and the click would land on whatever took its place.
  QPoint centre = centreOf();
  // A centre going from y 300 to 260 and then resting takes two passes and is clicked at 260.
  // After 25 passes, about 1.5 seconds, an item still moving is clicked where it was last
  // measured.
  for (int tries = 0; tries < 25; ++tries) {
    QTest::mouseMove(window_, centre);
    pause(60);
    if (!target) return;
    const QPoint now = centreOf();
    if (now == centre) break;
    centre = now;
  }
  QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, centre);
  pause(120);
}

void ScreenDriver::type(QQuickItem* field, const QString& text) {
  click(field);
  // Typing replaces the selection. An empty `text` sends no keys, so the old content then stays in
  // the field.
  QTest::keyClick(window_, Qt::Key_A, Qt::ControlModifier);
  typeKeys(text);
}

void ScreenDriver::typeKeys(const QString& text) {
  if (!window_) return;
  for (const QChar ch : text) {
    // The character travels as the event's text, not as a key code, so letters such as ñ need no
    // matching keyboard layout.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QGuiApplication::sendEvent(window_, &press);
    QGuiApplication::sendEvent(window_, &release);
  }
  pause(80);
}

void ScreenDriver::key(Qt::Key k) { press(k); }

void ScreenDriver::press(Qt::Key k, Qt::KeyboardModifiers modifiers) {
  if (!window_) return;
  QTest::keyClick(window_, k, modifiers);
  pause(120);
}

QQuickItem* ScreenDriver::focused() const { return window_ ? window_->activeFocusItem() : nullptr; }

bool ScreenDriver::shows(QQuickItem* item) const {
  if (!item || !window_ || !item->isVisible() || !onScreen(item)) return false;
  // isVisible() already reflects hidden ancestors, but opacity() is the item's own value, so each
  // parent has to be asked.
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (up->opacity() <= 0.01) return false;
  }
  return true;
}

bool ScreenDriver::resize(int width, int height) {
  if (!window_) return false;
  // The minimum has to give way before the resize. With a minimum width of 400, asking for 360
  // lowers it to 360, while asking for 500 leaves it at 400. It is not raised again afterwards.
  window_->setMinimumSize(QSize(std::min(width, window_->minimumWidth()), std::min(height, window_->minimumHeight())));
  window_->resize(width, height);
  const bool took = waitUntil([&] { return window_->width() == width && window_->height() == height; }, 3000);
  pause(150);
  return took;
}

QSize ScreenDriver::size() const { return window_ ? window_->size() : QSize(); }

bool ScreenDriver::report(const QString& step, bool ok, QString& failed, const QString& dir,
                          const std::function<void()>& onFirstFailure) {
  static QTextStream out(stdout);
  out << (ok ? "  ok    " : "  FAIL  ") << step << '\n';
  out.flush();
  // `failed` belongs to the caller and doubles as the latch: once it holds a step, later failures
  // are printed but neither replace it nor save another picture.
  if (!ok && failed.isEmpty()) {
    failed = step;
    if (onFirstFailure) onFirstFailure();
    shot(dir + QStringLiteral("/FAILED-") + QString(step).replace(u' ', u'-') + QStringLiteral(".png"), 200);
  }
  return ok;
}

bool ScreenDriver::shot(const QString& path, int settleMs) {
  if (settleMs > 0) pause(settleMs);
  if (!window_) return false;
  QDir().mkpath(QFileInfo(path).absolutePath());
  return window_->grabWindow().save(path);
}

}  // namespace tarnek::walk
