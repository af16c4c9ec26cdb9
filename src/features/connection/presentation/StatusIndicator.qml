import QtQuick
import TarnekVpn

// The line above the connect button: dot, icon and label in the status colour.
Row {
    id: root
    property string status: "disconnected"
    property bool proxyOnly: false
    readonly property alias model: look
    StatusIndicatorModel { id: look; status: root.status; proxyOnly: root.proxyOnly }

    spacing: 8
    Accessible.role: Accessible.StaticText
    Accessible.name: look.label

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: look.color
    }
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        name: look.icon
        size: 18
        color: look.color
    }
    Text {
        objectName: "label"
        anchors.verticalCenter: parent.verticalCenter
        text: look.label
        textFormat: Text.PlainText
        color: look.color
        font.family: Theme.fontFamily
        font.pixelSize: 16
        font.weight: Font.DemiBold
    }
}
