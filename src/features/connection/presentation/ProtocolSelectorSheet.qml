import QtQuick
import TarnekVpn
import QtQuick.Layouts
import QtQuick.Controls.Material

// The protocol sheet: one tile per offered protocol, the "not offered" line, the pin switch.
AppBottomSheet {
    id: sheet
    required property QtObject viewModel

    accessibleName: viewModel.title
    onOpened: viewModel.open()
    onClosed: viewModel.dismissed()

    Connections {
        target: sheet.viewModel
        function onCloseRequested() { sheet.close() }
    }

    body: Component {
        ColumnLayout {
            spacing: 12
            Text {
                Layout.fillWidth: true
                text: sheet.viewModel.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: Theme.titleLarge.pixelSize
                font.weight: Font.Bold
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                text: sheet.viewModel.subtitle
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.mutedGrey
            }
            Repeater {
                model: sheet.viewModel.tiles
                delegate: ProtocolTile {
                    required property var modelData
                    Layout.fillWidth: true
                    tile: modelData
                    onChosen: (key) => sheet.viewModel.select(key)
                }
            }
            RowLayout {
                objectName: "notOffered"
                visible: sheet.viewModel.notOfferedText !== ""
                Layout.fillWidth: true
                spacing: 8
                AppIcon { name: "info"; size: 18; color: Theme.mutedGrey }
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.notOfferedText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.mutedGrey
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: sheet.viewModel.pinLabel
                        textFormat: Text.PlainText
                        font: Theme.bodyLarge
                        color: Theme.textPrimary
                    }
                    Text {
                        Layout.fillWidth: true
                        text: sheet.viewModel.pinSubtitle
                        textFormat: Text.PlainText
                        font: Theme.bodySmall
                        color: Theme.mutedGrey
                    }
                }
                AppSwitch {
                    id: pinSwitch
                    objectName: "pinSwitch"
                    checked: sheet.viewModel.pin
                    enabled: !sheet.viewModel.busy
                    Accessible.name: sheet.viewModel.pinLabel
                    onToggled: sheet.viewModel.setPin(checked)
                    FocusRing {
                        objectName: "focusRing"
                        active: pinSwitch.visualFocus
                        radius_: height / 2
                    }
                }
            }
            BusyIndicator {
                objectName: "busy"
                Layout.alignment: Qt.AlignHCenter
                visible: sheet.viewModel.busy
                running: visible
            }
        }
    }

    component ProtocolTile: FocoVisible {
        id: tileRoot
        property var tile: ({})
        signal chosen(string key)
        readonly property color tint: tile.color
        enabled: tile.enabled
        radius: 12
        implicitHeight: tileRow.implicitHeight + 24
        accessibleRole: Accessible.Button
        Accessible.name: tile.accessibleName
        Accessible.selectable: true
        Accessible.selected: tile.active
        Accessible.onPressAction: tileRoot.chosen(tileRoot.tile.key)
        onTapped: tileRoot.chosen(tileRoot.tile.key)

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: tileRoot.tile.active ? Qt.rgba(tileRoot.tint.r, tileRoot.tint.g, tileRoot.tint.b, Theme.dark ? 0.30 : 0.10)
                                        : "transparent"
            border.width: 1
            border.color: tileRoot.tile.active ? tileRoot.tint : Theme.outline
        }
        RowLayout {
            id: tileRow
            anchors.fill: parent
            anchors.margins: 12
            spacing: 12
            opacity: tileRoot.enabled ? 1 : 0.5
            AppIcon { name: tileRoot.tile.icon; color: Theme.dark ? Qt.lighter(tileRoot.tint, 1.8) : tileRoot.tint }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                RowLayout {
                    spacing: 4
                    Text {
                        text: tileRoot.tile.name
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleSmall.pixelSize
                        font.weight: Font.Bold
                        color: Theme.textPrimary
                    }
                    AppIcon { visible: tileRoot.tile.recommended; name: "star_filled"; size: 14; color: "#FB8C00" }
                }
                Text {
                    Layout.fillWidth: true
                    text: tileRoot.tile.description
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodySmall
                    color: Theme.mutedGrey
                }
            }
            AppIcon {
                visible: tileRoot.tile.active
                name: "check"
                color: Theme.dark ? Qt.lighter(tileRoot.tint, 1.8) : tileRoot.tint
            }
        }
    }
}
