import QtQuick
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    title: "TarnekVPN"
    width: 420
    height: 760
    visible: true
    Material.theme: Material.Light
}
