#pragma once

#include <QByteArray>

// The start-up floor's window, a bare Qt Quick Controls window (Material style) of the client's
// size, with `content` (QML items) inside it; the floor itself has none.
namespace bench {

inline QByteArray bareWindowQml(const QByteArray& content = {}) {
  return QByteArrayLiteral(R"(
import QtQuick
import QtQuick.Controls.Material
ApplicationWindow {
    title: "Baseline"
    width: 420
    height: 760
    visible: true
    Material.theme: Material.Light
)") + content +
         QByteArrayLiteral("}\n");
}

}  // namespace bench
