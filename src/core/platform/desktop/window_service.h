#pragma once

#include <QPointer>
#include <QString>
#include <QWindow>
#include <memory>
#include <optional>

#include "core/platform/desktop/window_sizing.h"

namespace tarnek::desktop {

// Told when the user asks to close or minimise the window. Calls arrive on a later turn of the
// event loop than the window's own event, so a listener may hide or destroy the window.
class WindowListener {
 public:
  virtual ~WindowListener() = default;
  virtual void onWindowClose() = 0;
  virtual void onWindowMinimize() = 0;
};

// Control of the client's one top-level window. Sizes are logical pixels; `size`, `setSize` and
// `setMinimumSize` are outer sizes (frame included). Calls without a window throw.
class WindowService {
 public:
  virtual ~WindowService() = default;

  virtual void ensureInitialized() = 0;
  virtual void setTitle(const QString& title) = 0;
  // Logical size of the window's display; absent when it cannot be read.
  virtual std::optional<WindowSize> screenSize() const = 0;
  // Logical size of the content area; absent when it cannot be read.
  virtual std::optional<WindowSize> contentSize() const = 0;
  virtual WindowSize size() const = 0;
  virtual void setMinimumSize(WindowSize outer) = 0;
  virtual void setSize(WindowSize outer) = 0;
  virtual void center() = 0;
  virtual void show() = 0;
  // Brings a minimised window back to its normal state.
  virtual void restore() = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  // Whether the window has the keyboard focus (is the active window).
  virtual bool isFocused() const = 0;
  // While set, a close request (the close button, Alt+F4) leaves the window open and only
  // reaches the listener.
  virtual void setPreventClose(bool prevent) = 0;
  // Closes the window and releases its native resources.
  virtual void destroy() = 0;
  // One listener at a time; nullptr removes it.
  virtual void setListener(WindowListener* listener) = 0;
};

// WindowService over a QWindow (the root QML window). The window may be attached later; until
// then every call throws.
class QtWindowService final : public WindowService {
 public:
  explicit QtWindowService(QWindow* window = nullptr);
  ~QtWindowService() override;

  void attach(QWindow* window);
  QWindow* window() const { return window_; }

  void ensureInitialized() override;
  void setTitle(const QString& title) override;
  std::optional<WindowSize> screenSize() const override;
  std::optional<WindowSize> contentSize() const override;
  WindowSize size() const override;
  void setMinimumSize(WindowSize outer) override;
  void setSize(WindowSize outer) override;
  void center() override;
  void show() override;
  void restore() override;
  void focus() override;
  void hide() override;
  bool isVisible() const override;
  bool isFocused() const override;
  void setPreventClose(bool prevent) override;
  void destroy() override;
  void setListener(WindowListener* listener) override;

 private:
  class EventWatch;
  QWindow& require() const;
  // Outer minus content: the frame the window manager adds (0 before the window is mapped).
  WindowSize frame() const;

  QPointer<QWindow> window_;
  bool preventClose_ = false;
  WindowListener* listener_ = nullptr;
  // Watches the attached window's close requests and minimising.
  std::unique_ptr<EventWatch> watch_;
};

}  // namespace tarnek::desktop
