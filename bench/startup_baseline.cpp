// The floor of the start-up benchmark: a bare Qt Quick Controls window (Material style) with
// nothing of the client in it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

#include "startup_window.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(bench::bareWindowQml());
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
