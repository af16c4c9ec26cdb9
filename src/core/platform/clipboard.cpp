/*
 * Serves the application's clipboard through one shared object, looking it up on every call; when
 * there is none, writes are dropped and reads give an empty string.
 */
#include "core/platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace tarnek {
namespace {

class SystemClipboard final : public Clipboard {
 public:
  void setText(const QString& text) override {
    if (QClipboard* board = QGuiApplication::clipboard()) board->setText(text);
  }
  QString text() const override {
    QClipboard* board = QGuiApplication::clipboard();
    return board ? board->text() : QString();
  }
};

}  // namespace

Clipboard& Clipboard::system() {
  static SystemClipboard instance;
  return instance;
}

}  // namespace tarnek
