import QtQuick
import TarnekVpn
import QtQuick.Layouts

// A client's data use: the bar in its level colour and the "used / cap" line, in the warning
// style from 80 % with a cap. `usage` is a client map's usage part.
ColumnLayout {
    id: root
    required property var usage
    property real barHeight: 8

    spacing: 6
    Accessible.role: Accessible.ProgressBar
    Accessible.name: line.text + (root.usage.warning ? " " + root.usage.warningText : "")

    Rectangle {
        objectName: "usageTrack"
        Layout.fillWidth: true
        Layout.preferredHeight: root.barHeight
        radius: root.barHeight / 2
        color: Qt.rgba(0.62, 0.62, 0.62, 0.25)
        Rectangle {
            objectName: "usageFill"
            width: parent.width * root.usage.fraction
            height: parent.height
            radius: parent.radius
            color: root.usage.color
            visible: width > 0
        }
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        Text {
            id: line
            objectName: "usageLine"
            text: root.usage.line
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 12
            font.weight: root.usage.warning ? Font.DemiBold : Font.Normal
            color: root.usage.warning ? root.usage.color : "#757575"
        }
        Text {
            objectName: "usageWarning"
            visible: root.usage.warning
            text: root.usage.warningText
            textFormat: Text.PlainText
            font: line.font
            color: root.usage.color
        }
        Item { Layout.fillWidth: true }
    }
}
