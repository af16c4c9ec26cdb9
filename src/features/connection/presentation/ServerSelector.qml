import QtQuick
import QtQuick.Layouts
import TarnekVpn

// The server card: "Best server" with a chevron until connected, then the city in green.
FocoVisible {
    id: root
    property string title
    property string subtitle
    property bool connected: false
    property string accessibleName: title
    property color connectedColor: "#00C853"
    signal open()

    implicitHeight: row.implicitHeight + 28
    activeFocusOnTab: !connected || activeFocus  // Qt refuses to clear it on the focused item
    accessibleRole: connected ? Accessible.StaticText : Accessible.Button
    Accessible.name: accessibleName
    Accessible.onPressAction: if (!connected) root.open()
    onTapped: if (!connected) root.open()

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: root.connected ? Qt.rgba(root.connectedColor.r, root.connectedColor.g, root.connectedColor.b, 0.12) : Theme.card
        border.width: 1
        border.color: root.connected ? root.connectedColor : Theme.outline
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        AppIcon { name: "globe"; color: root.connected ? root.connectedColor : Theme.accent }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainLabel { objectName: "serverTitle"; Layout.fillWidth: true; text: root.title; font: Theme.titleSmall }
            PlainLabel {
                Layout.fillWidth: true
                visible: root.subtitle.length > 0
                text: root.subtitle
                color: Theme.textSecondary
                font: Theme.bodySmall
            }
        }
        AppIcon { visible: !root.connected; name: "chevron_right"; color: Theme.textSecondary }
    }
}
