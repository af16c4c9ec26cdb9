// The floor of the start-up benchmark: a bare Qt Quick Controls window (Material style) with
// nothing of the client in it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Material"));
  QQmlApplicationEngine engine;
  engine.loadData(QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Material
ApplicationWindow {
    title: "Baseline"
    width: 420
    height: 760
    visible: true
    Material.theme: Material.Light
}
)"));
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
