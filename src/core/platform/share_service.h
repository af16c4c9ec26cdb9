#pragma once

#include <QString>
#include <functional>

#include "core/platform/clipboard.h"

namespace tarnek {

// Hands a text to the operating system's share panel.
class ShareService {
 public:
  enum class Outcome {
    shared,  // the system panel took the text
    copied,  // no share target: the text went to the clipboard instead
  };

  virtual ~ShareService() = default;
  virtual Outcome share(const QString& text) = 0;
};

// The platform's share panel when there is one, else the clipboard.
class SystemShareService final : public ShareService {
 public:
  // Opens the panel for the text; false when the platform has none or it cannot open.
  using Panel = std::function<bool(const QString& text)>;

  explicit SystemShareService(Clipboard& clipboard, Panel panel = platformPanel())
      : clipboard_(clipboard), panel_(std::move(panel)) {}

  Outcome share(const QString& text) override;

  // Windows: the share panel of the application's window; elsewhere none.
  static Panel platformPanel();

 private:
  Clipboard& clipboard_;
  Panel panel_;
};

}  // namespace tarnek
