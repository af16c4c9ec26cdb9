#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tarnek {

// The app's own icons as SVG path data on a 24 × 24 grid. Names ending in "_filled" are drawn
// filled (holes by the odd-even rule); the others are stroked outlines.
class IconSet : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE static QString path(const QString& name);
  Q_INVOKABLE static bool isFilled(const QString& name) { return name.endsWith(QLatin1String("_filled")); }
  Q_INVOKABLE static bool has(const QString& name) { return !path(name).isEmpty(); }
};

}  // namespace tarnek
