import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// One device: platform icon, name, platform and the server it is connected to, a status dot
// and the delete button.
AppCard {
    id: root
    required property var device   // a DevicesViewModel.devices entry
    property string deleteLabel
    signal remove()

    Accessible.role: Accessible.ListItem
    Accessible.name: device.accessibleName

    RowLayout {
        width: parent.width
        spacing: 16
        AppIcon {
            Layout.alignment: Qt.AlignVCenter
            name: root.device.icon
            size: 28
            color: "#1A73E8"
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainLabel {
                objectName: "deviceName"
                Layout.fillWidth: true
                text: root.device.name
                font: Theme.titleMedium
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            PlainLabel {
                objectName: "devicePlatform"
                Layout.fillWidth: true
                text: root.device.platformName
                color: Theme.textSecondary
                font: Theme.bodyMedium
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            // A connected device keeps its third line even without a server name.
            PlainLabel {
                objectName: "deviceServer"
                Layout.fillWidth: true
                visible: root.device.connected
                text: root.device.serverLine !== "" ? root.device.serverLine : " "
                color: "#2E7D32"
                font: Theme.bodySmall
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        Rectangle {
            objectName: "deviceDot"
            Layout.alignment: Qt.AlignVCenter
            width: 10
            height: 10
            radius: 5
            color: root.device.connected ? "#43A047" : "#9E9E9E"
        }
        ToolButton {
            objectName: "deviceDelete"
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: root.deleteLabel + ": " + root.device.name
            ToolTip.visible: hovered
            ToolTip.text: root.deleteLabel
            contentItem: Item {
                AppIcon { anchors.centerIn: parent; name: "delete"; color: Theme.error }
            }
            onClicked: root.remove()
        }
    }
}
