import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks before removing a device. `answered(true)` only for Delete; Cancel, Escape or a click
// outside answer false.
Dialog {
    id: root
    property var texts: ({})   // DevicesViewModel.removal
    property bool chose: false
    signal answered(bool remove)

    modal: true
    Overlay.modal: ModalScrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 360, 420)
    padding: 24
    topPadding: 8
    background: Rectangle { color: Theme.card; radius: 28 }
    title: texts.title || ""
    header: Text {
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 8
        font: Theme.titleLarge
        color: Theme.textPrimary
    }
    onAboutToShow: chose = false
    onClosed: root.answered(chose)

    // The content exists only while the dialog shows (see TwoFactorDialog).
    contentItem: Loader {
        active: root.visible
        sourceComponent: Component {
            ColumnLayout {
                PlainLabel {
                    objectName: "removeDeviceText"
                    Layout.fillWidth: true
                    text: root.texts.text || ""
                }
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: Item {}
        AppButton {
            objectName: "removeDeviceCancel"
            kind: "text"
            text: root.texts.cancelLabel || ""
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: root.close()
        }
        Button {
            id: confirm
            objectName: "removeDeviceConfirm"
            flat: true
            text: root.texts.confirmLabel || ""
            Accessible.name: text
            contentItem: Text {
                text: confirm.text
                textFormat: Text.PlainText
                font: Theme.labelLarge
                color: Theme.error
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: { root.chose = true; root.close() }
        }
    }
}
