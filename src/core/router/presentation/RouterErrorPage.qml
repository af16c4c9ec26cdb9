import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Shown for a location that matches no page.
Rectangle {
    id: root
    property string location
    signal home()

    objectName: "routerErrorPage"
    color: Theme.pageBackground
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 16
        AppIcon { Layout.alignment: Qt.AlignHCenter; name: "error_outline"; size: 64; color: Theme.error }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: L10n.t("This page doesn't exist.", "Esta página no existe.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.titleMedium
            color: Theme.textPrimary
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.location
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Theme.bodySmall
            color: Theme.textSecondary
        }
        AppButton {
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            kind: "filled"
            text: L10n.t("Go to start", "Ir al inicio")
            onClicked: root.home()
        }
    }
}
