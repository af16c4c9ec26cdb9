#pragma once

#include <QObject>
#include <algorithm>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// Television layout decisions. The television flag is always false on the desktop, so the
// two-column layout, the larger text and the on-screen keyboard never show here.
class TvLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool esTele READ esTele CONSTANT)
  Q_PROPERTY(int grosorDelCerco READ grosorDelCerco CONSTANT)

 public:
  using QObject::QObject;

  static bool esTele() { return false; }
  // Focus ring width of FocoVisible: 4 on television, 3 otherwise.
  static int grosorDelCerco() { return esTele() ? 4 : 3; }
  // Two columns only on a television at least 800 wide.
  Q_INVOKABLE static bool dosColumnas(double screenWidth) { return esTele() && screenWidth >= 800; }
  // Text scale for television text: unchanged off television, else clamped to [1.25, 2].
  Q_INVOKABLE static double escalaDeTexto(double scale) {
    if (!esTele()) return scale;
    return std::clamp(scale <= 0 ? 1.0 : scale, 1.25, 2.0);
  }
};

}  // namespace tarnek
