/*
 * Opens a file dialog and suspends the pick until it finishes; open_ marks the dialog in use and
 * empties itself once that dialog is deleted, which lets the next pick start.
 */
#include "shared/widgets/qt_file_picker.h"

#include <QCoro/QCoroSignal>
#include <QFileDialog>

namespace tarnek {

QtFilePicker::~QtFilePicker() {
  if (open_) open_->reject();
}

QCoro::Task<std::optional<QString>> QtFilePicker::pickFile(QString title, QStringList filters) {
  if (open_) co_return std::nullopt;  // one dialog at a time
  QPointer<QFileDialog> dialog = new QFileDialog(nullptr, title);
  // The dialog must outlive its closing, as the selection is read after the wait.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  dialog->setFileMode(QFileDialog::ExistingFile);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setNameFilters(filters);
  if (options_.nonNative) dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  open_ = dialog;
  dialog->open();
  if (options_.opened) options_.opened(dialog.data());
  const std::optional<int> result = co_await qCoro(dialog.data(), &QDialog::finished, std::chrono::milliseconds(-1));
  // `this` may be gone by now; only the dialog is touched.
  std::optional<QString> picked;
  if (dialog && result && *result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
    picked = dialog->selectedFiles().constFirst();
  }
  // Deferred, because the coroutine may be resumed from inside the dialog's own signal.
  if (dialog) dialog->deleteLater();
  co_return picked;
}

}  // namespace tarnek
