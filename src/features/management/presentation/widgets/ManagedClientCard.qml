import QtQuick
import TarnekVpn
import QtQuick.Layouts
import QtQuick.Controls.Material

// One client: key avatar, name and status chip, last activity and peak devices, the usage
// bar; share and more buttons on the right. Tapping the card opens the client.
FocoVisible {
    id: root
    required property var client   // a client map of the management view models
    property string shareLabel
    property string moreLabel
    signal opened()
    signal shared()
    signal more()

    radius: Theme.cardRadius
    implicitHeight: frame.implicitHeight
    accessibleRole: Accessible.Button
    Accessible.name: client.accessibleName
    Accessible.onPressAction: root.opened()
    onTapped: root.opened()

    Rectangle {
        id: frame
        anchors.left: parent.left
        anchors.right: parent.right
        implicitHeight: content.implicitHeight + 24
        radius: Theme.cardRadius
        color: Theme.card
        border.width: Theme.dark ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.06)

        RowLayout {
            id: content
            anchors.fill: parent
            anchors.margins: 12
            anchors.leftMargin: 14
            spacing: 12
            Rectangle {
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                Layout.alignment: Qt.AlignTop
                radius: 22
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
                AppIcon { anchors.centerIn: parent; name: "key"; color: Theme.accent; size: 22 }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    PlainLabel {
                        objectName: "clientName"
                        Layout.fillWidth: true
                        text: root.client.displayName
                        wrapMode: Text.NoWrap
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font.family: Theme.fontFamily
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        Accessible.ignored: true
                    }
                    StatusChip { text: root.client.chipText; chipColor: root.client.chipColor }
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    AppIcon { name: "schedule"; size: 14; color: Theme.mutedGrey }
                    Text {
                        Layout.fillWidth: true
                        text: root.client.lastActive
                        textFormat: Text.PlainText
                        font: Theme.bodySmall
                        color: Theme.mutedGrey
                    }
                    AppIcon { name: "devices"; size: 14; color: Theme.mutedGrey }
                    Text {
                        text: root.client.peakDevices
                        textFormat: Text.PlainText
                        font: Theme.bodySmall
                        color: Theme.mutedGrey
                    }
                }
                ClientUsageBar { Layout.fillWidth: true; usage: root.client.usage; barHeight: 8 }
            }
            ColumnLayout {
                Layout.alignment: Qt.AlignTop
                spacing: 0
                CompactIconButton {
                    objectName: "shareClient"
                    iconName: "share"
                    label: root.shareLabel
                    onClicked: root.shared()
                }
                CompactIconButton {
                    objectName: "moreClient"
                    iconName: "more_vert"
                    label: root.moreLabel
                    onClicked: root.more()
                }
            }
        }
    }

    component StatusChip: Rectangle {
        id: chip
        property alias text: chipText.text
        property color chipColor
        objectName: "statusChip"
        implicitWidth: chipText.implicitWidth + 12
        implicitHeight: chipText.implicitHeight + 4
        radius: 6
        color: Qt.rgba(chipColor.r, chipColor.g, chipColor.b, 0.12)
        Text {
            id: chipText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: chip.chipColor
        }
    }

    component CompactIconButton: ToolButton {
        id: compact
        property string iconName
        property string label
        implicitWidth: 36
        implicitHeight: 32
        padding: 0
        Accessible.name: label
        ToolTip.visible: hovered
        ToolTip.text: label
        contentItem: Item { AppIcon { anchors.centerIn: parent; name: compact.iconName; size: 20; color: "#9E9E9E" } }
    }
}
