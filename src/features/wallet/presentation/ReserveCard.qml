import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// The data reserve (Spanish in both languages); takes no space without a wallet to show.
ColumnLayout {
    id: root
    property QtObject viewModel: ReserveCardViewModel {}
    readonly property bool shown: viewModel.shown
    visible: shown
    spacing: 0

    Pane {
        objectName: "reserveCard"
        Layout.fillWidth: true
        padding: 16
        background: Rectangle { radius: Theme.cardRadius; color: Qt.rgba(0.12, 0.53, 0.90, Theme.dark ? 0.22 : 0.10) }
        ColumnLayout {
            width: parent.width
            spacing: 6
            RowLayout {
                spacing: 8
                AppIcon { name: "savings"; color: Theme.accent }
                PlainLabel { text: root.viewModel.heading; font: Theme.titleSmall }
            }
            PlainLabel {
                objectName: "reserveAmount"
                visible: root.viewModel.hasReserve
                text: root.viewModel.amount
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            PlainLabel {
                visible: !root.viewModel.hasReserve
                text: root.viewModel.title
                font: Theme.titleMedium
            }
            PlainLabel {
                Layout.fillWidth: true
                text: root.viewModel.text
                color: Theme.textSecondary
                font: Theme.bodySmall
            }
        }
    }
    Item { Layout.preferredHeight: 16 }
}
