#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <functional>

namespace tarnek::walk {

// Drives a live window the way a person does: finds what is on screen, clicks its centre, types
// into the focused field, waits for the screen to settle and saves what is shown.
class ScreenDriver {
 public:
  explicit ScreenDriver(QQuickWindow* window) : window_(window) {}

  // The topmost visible, on-screen item that matches; nullptr when there is none.
  QQuickItem* find(const std::function<bool(QQuickItem*)>& match) const;
  QQuickItem* byName(const QString& objectName) const;
  QQuickItem* byText(const QString& text) const;
  std::vector<QQuickItem*> all(const std::function<bool(QQuickItem*)>& match) const;

  // Waits until a matching item shows; false after `limitMs`.
  QQuickItem* waitFor(const std::function<QQuickItem*()>& lookup, int limitMs = 15000);
  bool waitUntil(const std::function<bool()>& done, int limitMs = 15000);

  void click(QQuickItem* item);
  // Clicks the field, selects what it holds and types `text` over it.
  void type(QQuickItem* field, const QString& text);
  void key(Qt::Key key);
  // Key events only, to whatever has the focus: `key` with `modifiers`, or `text` typed.
  void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void typeKeys(const QString& text);
  // The item holding the keyboard focus, or nullptr.
  QQuickItem* focused() const;
  // Whether `item` shows: visible all the way up, not transparent, its centre inside the window.
  bool shows(QQuickItem* item) const;
  // Resizes the window's content to width × height (below its minimum too) and lets the
  // layout settle; false when the window did not take the size.
  bool resize(int width, int height);
  QSize size() const;

  // Prints the step as passed or failed. The first failure is kept in `failed`, `onFirstFailure`
  // may add to the log, and what was shown is saved as DIR/FAILED-<step>.png. Returns `ok`.
  bool report(const QString& step, bool ok, QString& failed, const QString& dir,
              const std::function<void()>& onFirstFailure = {});

  // Lets animations run out, then saves the window to `path`; false when saving failed.
  bool shot(const QString& path, int settleMs = 650);
  void pause(int ms);

 private:
  bool onScreen(QQuickItem* item) const;
  QPointer<QQuickWindow> window_;
};

}  // namespace tarnek::walk
