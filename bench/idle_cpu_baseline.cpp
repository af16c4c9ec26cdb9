// The floor of the idle-CPU benchmark: a bare Qt Quick window of the client's size showing one
// plain 200 px circle that pulses like the connect button (scale 1.0 → 1.03 → 1.0 over 4 s,
// ease in-out, repeating). Prints "ready" after its first frame; steered by IdleCpuCommands.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "idle_cpu_commands.h"

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(QByteArrayLiteral(R"(
import QtQuick
Window {
    title: "Baseline"
    width: 420
    height: 672
    visible: true
    color: "#F8F9FA"
    Rectangle {
        anchors.centerIn: parent
        width: 200
        height: 200
        radius: 100
        color: "#1A73E8"
        SequentialAnimation on scale {
            loops: Animation.Infinite
            NumberAnimation { from: 1.0; to: 1.03; duration: 2000; easing.type: Easing.InOutQuad }
            NumberAnimation { from: 1.03; to: 1.0; duration: 2000; easing.type: Easing.InOutQuad }
        }
    }
}
)"));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
  if (!window) return 1;
  IdleCpuCommands commands(window);
  QObject::connect(window, &QQuickWindow::frameSwapped, window, [] { IdleCpuCommands::say("ready"); },
                   Qt::SingleShotConnection);
  return QGuiApplication::exec();
}
