#pragma once

#include <QPointer>
#include <QWidget>

#include "core/platform/file_picker.h"

class QFileDialog;

namespace tarnek {

// The file-open dialog of Qt Widgets, opened window-modal with open() and awaited: the event
// loop keeps running (no nested loop), and one existing file is picked.
class QtFilePicker final : public FilePicker {
 public:
  struct Options {
    // Qt's own dialog instead of the platform's (offscreen tests drive it).
    bool nonNative = false;
    // Called with the dialog once it is open (tests reach its widgets through it).
    std::function<void(QFileDialog*)> opened;
  };

  QtFilePicker() = default;
  explicit QtFilePicker(Options options) : options_(std::move(options)) {}
  ~QtFilePicker() override;

  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList filters) override;

 private:
  Options options_;
  QPointer<QFileDialog> open_;
};

}  // namespace tarnek
