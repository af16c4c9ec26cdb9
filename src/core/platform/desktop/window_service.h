#pragma once

#include <QPointer>
#include <QString>
#include <QWindow>
#include <optional>

#include "core/platform/desktop/window_sizing.h"

namespace tarnek::desktop {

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
};

// WindowService over a QWindow (the root QML window). The window may be attached later; until
// then every call throws.
class QtWindowService final : public WindowService {
 public:
  explicit QtWindowService(QWindow* window = nullptr);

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

 private:
  QWindow& require() const;
  // Outer minus content: the frame the window manager adds (0 before the window is mapped).
  WindowSize frame() const;

  QPointer<QWindow> window_;
};

}  // namespace tarnek::desktop
