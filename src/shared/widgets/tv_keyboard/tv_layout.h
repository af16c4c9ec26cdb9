#pragma once

#include <QObject>
#include <QVariantMap>
#include <algorithm>
#include <QtQml/qqmlregistration.h>

#include "core/platform/tv_platform.h"

namespace tarnek {

// Television layout decisions, all read from the one television flag (TvPlatform::esTele).
// The desktop never sets it, so the two-column layout and the larger text never show there.
// The flag is read when an engine first asks and must not change while that engine lives.
class TvLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool esTele READ esTele CONSTANT)
  Q_PROPERTY(int grosorDelCerco READ grosorDelCerco CONSTANT)

 public:
  using QObject::QObject;

  static bool esTele() { return TvPlatform::esTele; }
  // Focus ring width of FocoVisible: 4 on television, 3 otherwise.
  static int grosorDelCerco() { return esTele() ? 4 : 3; }
  // Two columns only on a television at least 800 wide.
  Q_INVOKABLE static bool dosColumnas(double screenWidth) { return esTele() && screenWidth >= 800; }
  // Safe margins: 5 % of the width left and right, 5 % of the height top and bottom.
  Q_INVOKABLE static QVariantMap margenSeguro(double width, double height) {
    const double h = width * 0.05;
    const double v = height * 0.05;
    return {{QStringLiteral("left"), h}, {QStringLiteral("right"), h},
            {QStringLiteral("top"), v}, {QStringLiteral("bottom"), v}};
  }
  // Text scale for television text: unchanged off television, else clamped to [1.25, 2]
  // (an unset scale, 0 or less, counts as 1).
  Q_INVOKABLE static double escalaDeTexto(double scale = 0) {
    if (!esTele()) return scale <= 0 ? 1.0 : scale;
    return std::clamp(scale <= 0 ? 1.0 : scale, 1.25, 2.0);
  }
  // A theme type size under the television text scale; off television the size unchanged.
  Q_INVOKABLE static double conTextoDeTele(double pixelSize, double scale = 0) {
    return esTele() ? pixelSize * escalaDeTexto(scale) : pixelSize;
  }
};

}  // namespace tarnek
