#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace tarnek {

// The platform's file-open dialog: one existing file, or nothing when the user cancels.
// `filters` are name filters such as "Images (*.png *.PNG)".
class FilePicker {
 public:
  virtual ~FilePicker() = default;
  virtual QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList filters) = 0;
};

// A picker that runs a function (tests and tools answer with a path of their own).
class FunctionFilePicker final : public FilePicker {
 public:
  using Pick = std::function<QCoro::Task<std::optional<QString>>(QString title, QStringList filters)>;
  explicit FunctionFilePicker(Pick pick) : pick_(std::move(pick)) {}
  QCoro::Task<std::optional<QString>> pickFile(QString title, QStringList filters) override {
    return pick_(std::move(title), std::move(filters));
  }

 private:
  Pick pick_;
};

}  // namespace tarnek
