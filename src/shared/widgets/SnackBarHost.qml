import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Shows the window's snack bar floating above the bottom edge. The controller decides what
// shows and for how long; a new message replaces the one showing.
Item {
    id: root
    property var controller: SnackBars
    property real bottomMargin: 16
    readonly property bool showing: controller.visible

    anchors.fill: parent
    z: 1000

    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: root.bottomMargin
        width: Math.min(parent.width - 32, 560)
        height: row.implicitHeight + 28
        radius: Theme.snackBarRadius
        visible: opacity > 0
        opacity: root.controller.visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        color: root.controller.kind === "error" ? Theme.errorSnackBar
             : root.controller.kind === "success" ? Theme.successSnackBar : Theme.defaultSnackBar
        readonly property color foreground: root.controller.kind === "normal" ? Theme.defaultSnackBarText : "#FFFFFF"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.controller.text

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 8
            AppIcon {
                visible: root.controller.kind === "success"
                name: "check_circle"
                color: "#FFFFFF"
                size: 20
            }
            Text {
                Layout.fillWidth: true
                text: root.controller.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: bar.foreground
            }
        }
    }
}
