#pragma once

#include <QString>

namespace tarnek {

// The system clipboard's text.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual void setText(const QString& text) = 0;
  virtual QString text() const = 0;

  // The application's clipboard (QGuiApplication::clipboard()).
  static Clipboard& system();
};

}  // namespace tarnek
