import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// What a redeemed code activated.
ColumnLayout {
    id: root
    required property QtObject viewModel
    spacing: 16

    AppIcon { Layout.alignment: Qt.AlignHCenter; name: "check_circle"; size: 72; color: "#43A047" }
    PlainLabel {
        objectName: "redeemSuccessTitle"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.viewModel.texts.successTitle
        font: Theme.titleLarge
        color: "#43A047"
    }
    AppCard {
        Layout.fillWidth: true
        ColumnLayout {
            width: parent.width
            spacing: 10
            AccountDetailRow { Layout.fillWidth: true; label: root.viewModel.texts.planLabel; value: root.viewModel.planName }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outline; opacity: 0.5 }
            AccountDetailRow { Layout.fillWidth: true; label: root.viewModel.texts.durationLabel; value: root.viewModel.durationText }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outline; opacity: 0.5 }
            AccountDetailRow { Layout.fillWidth: true; label: root.viewModel.texts.activeUntilLabel; value: root.viewModel.activeUntil }
        }
    }
    PlainLabel {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.viewModel.texts.connectLine
        color: Theme.textSecondary
    }
    AppButton {
        objectName: "startBrowsing"
        Layout.fillWidth: true
        kind: "filled"
        text: root.viewModel.texts.startBrowsing
        onClicked: root.viewModel.startBrowsing()
    }
}
