#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "core/platform/file_picker.h"

class QObject;
class QQuickWindow;

namespace tarnek {

// The file-open dialog of Qt Quick Dialogs over a window of the client: the platform's own
// where Qt has one (Windows), else Qt Quick's, inside the window. Opened window-modal and
// awaited, so the event loop keeps running (no nested loop); one existing file is picked.
class QuickFilePicker final : public FilePicker {
 public:
  struct Options {
    // The window the dialog opens over; default: the focused Qt Quick window, else the first
    // visible one. No window: the pick answers nothing.
    std::function<QQuickWindow*()> window;
    // Called with the dialog once it is open (tests reach its properties through it).
    std::function<void(QObject*)> opened;
  };

  QuickFilePicker() = default;
  explicit QuickFilePicker(Options options) : options_(std::move(options)) {}
  // A dialog still open is cancelled: its pick answers nothing.
  ~QuickFilePicker() override;

  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList filters) override;

 private:
  Options options_;
  QPointer<QObject> open_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek
