import QtQuick
import TarnekVpn
import QtQuick.Layouts

// One city's server: flag, city, PRO chip; latency, status and load on the right. Only an
// online server can be pressed.
FocoVisible {
    id: root
    required property var card        // a card map of the server list view model
    signal chosen(string serverId)

    readonly property bool online: card.online
    enabled: online
    radius: Theme.cardRadius
    implicitHeight: frame.implicitHeight
    activeFocusOnTab: online || activeFocus  // Qt refuses to clear it on the focused item
    accessibleRole: Accessible.Button
    Accessible.name: card.accessibleName
    Accessible.onPressAction: if (root.online) root.chosen(root.card.id)
    onTapped: if (root.online) root.chosen(root.card.id)

    // A card face (not a Pane, which would take the presses).
    Rectangle {
        id: frame
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: content.implicitHeight + 28
        radius: Theme.cardRadius
        color: Theme.card
        border.width: Theme.dark ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.06)
        opacity: root.online ? 1 : 0.55

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 14
            spacing: 14
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                radius: 10
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                Text {
                    anchors.centerIn: parent
                    text: root.card.flag
                    textFormat: Text.PlainText
                    font.family: "Noto Color Emoji"
                    font.pixelSize: 22
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                PlainLabel {
                    objectName: "city"
                    Layout.fillWidth: true
                    text: root.card.city
                    font: Theme.titleSmall
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    Accessible.ignored: true
                }
                Rectangle {
                    objectName: "proChip"
                    visible: root.card.premium
                    Layout.preferredWidth: proText.implicitWidth + 12
                    Layout.preferredHeight: 20
                    radius: 10
                    color: "#FFB300"
                    Text {
                        id: proText
                        anchors.centerIn: parent
                        text: "PRO"
                        textFormat: Text.PlainText
                        font: Theme.labelMedium
                        color: "#3E2723"
                    }
                }
            }
            ColumnLayout {
                spacing: 2
                Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
                Text {
                    visible: root.card.latencyText !== ""
                    Layout.alignment: Qt.AlignRight
                    text: root.card.latencyText
                    textFormat: Text.PlainText
                    font: Theme.bodySmall
                    color: Theme.mutedGrey
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    spacing: 6
                    Rectangle { width: 8; height: 8; radius: 4; color: root.card.statusColor }
                    Text {
                        objectName: "status"
                        text: root.card.statusText
                        textFormat: Text.PlainText
                        font: Theme.labelMedium
                        color: root.card.statusColor
                    }
                }
                Text {
                    objectName: "load"
                    visible: root.online
                    Layout.alignment: Qt.AlignRight
                    text: root.card.loadText
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    color: root.card.loadColor
                }
            }
        }
    }
}
