import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The location card; a press opens the region picker.
FocoVisible {
    id: root
    property QtObject viewModel: LocationSelectorViewModel {}

    implicitHeight: row.implicitHeight + 28
    accessibleRole: Accessible.Button
    Accessible.name: viewModel.accessibleName
    Accessible.onPressAction: picker.open()
    onTapped: picker.open()

    Connections {
        target: root.viewModel
        function onSnackBar(text, kind) { SnackBars.showMessage(text, kind) }
    }

    Rectangle {
        anchors.fill: parent
        radius: Theme.cardRadius
        color: Theme.card
        border.width: 1
        border.color: Theme.outline
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 14
        spacing: 12
        Text { text: root.viewModel.flag; textFormat: Text.PlainText; font.pixelSize: 30; font.family: "Noto Color Emoji" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 1
            PlainLabel { text: L10n.t("Location", "Ubicación"); color: Theme.textSecondary; font: Theme.bodySmall }
            PlainLabel { objectName: "regionTitle"; Layout.fillWidth: true; text: root.viewModel.title; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true }
            PlainLabel { Layout.fillWidth: true; text: root.viewModel.subtitle; color: Theme.textSecondary; font: Theme.bodySmall }
        }
        AppIcon { name: "unfold_more"; color: Theme.textSecondary }
    }

    Dialog {
        id: picker
        objectName: "regionPicker"
        parent: Overlay.overlay
        modal: true
        Overlay.modal: ModalScrim {}
        width: parent ? Math.min(parent.width - 32, 420) : 360
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? (parent.height - height) / 2 : 0
        padding: 20
        onOpened: root.viewModel.pickerOpen = true
        onClosed: root.viewModel.pickerOpen = false
        background: Rectangle { radius: 24; color: Theme.dark ? "#1E1F24" : "white" }
        AccessibleKeeper { item: picker.background.parent; name: L10n.t("Choose your location", "Elige tu ubicación") }
        FocusReturn { popup: picker }
        // The picker's content exists only while it shows, so nothing of a closed picker takes
        // part in the window's layout.
        contentItem: Loader {
            active: picker.visible
            sourceComponent: Component {
                ColumnLayout {
                    spacing: 10
                    PlainLabel { Layout.fillWidth: true; text: L10n.t("Choose your location", "Elige tu ubicación"); font: Theme.titleLarge; Accessible.role: Accessible.Heading }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: L10n.t("Pick the region your VPN will connect through.", "Selecciona la región por la que se conectará tu VPN.")
                        color: Theme.textSecondary
                    }
                    Repeater {
                        model: root.viewModel.tiles
                        delegate: FocoVisible {
                            required property var modelData
                            Layout.fillWidth: true
                            implicitHeight: 64
                            accessibleRole: Accessible.Button
                            Accessible.name: modelData.accessibleName
                            Accessible.selectable: true
                            Accessible.selected: modelData.selected
                            Accessible.onPressAction: tapped()
                            onTapped: {
                                picker.close()
                                root.viewModel.select(modelData.key)
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 14
                                color: modelData.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12) : "transparent"
                                border.width: modelData.selected ? 2 : 1
                                border.color: modelData.selected ? Theme.accent : Theme.outline
                            }
                            RowLayout {
                                anchors.fill: parent
                                anchors.margins: 12
                                spacing: 12
                                Text { text: modelData.flag; textFormat: Text.PlainText; font.pixelSize: 26; font.family: "Noto Color Emoji" }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 1
                                    PlainLabel { Layout.fillWidth: true; text: modelData.title; font.family: Theme.fontFamily; font.pixelSize: 15; font.bold: true }
                                    PlainLabel { Layout.fillWidth: true; text: modelData.subtitle; color: Theme.textSecondary; font: Theme.bodySmall }
                                }
                                AppIcon { visible: modelData.selected; name: "check"; color: Theme.accent }
                            }
                        }
                    }
                }
            }
        }
    }
}
