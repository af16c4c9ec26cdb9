import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The optional-update dialog: "later" or "update now", answered to `vm` when it closes.
Dialog {
    id: dialog
    objectName: "optionalUpdateDialog"
    required property QtObject vm
    property bool accepted_: false
    parent: Overlay.overlay
    modal: true
    Overlay.modal: ModalScrim {}
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    padding: 24
    topPadding: 8
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Rectangle { color: Theme.card; radius: 28 }
    title: dialog.vm.texts.title
    header: Text {
        text: dialog.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        leftPadding: 24
        rightPadding: 24
        topPadding: 24
        bottomPadding: 8
        font: Theme.titleLarge
        color: Theme.textPrimary
    }
    onAboutToShow: accepted_ = false
    onClosed: dialog.vm.answer(accepted_)
    contentItem: PlainLabel {
        objectName: "optionalUpdateText"
        text: dialog.vm.texts.text
        color: Theme.textSecondary
    }
    footer: DialogButtons {
        AppButton {
            objectName: "optionalUpdateLater"
            kind: "text"
            text: dialog.vm.texts.later
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: dialog.close()
        }
        AppButton {
            objectName: "optionalUpdateNow"
            Layout.fillWidth: false
            text: dialog.vm.texts.updateNow
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: { dialog.accepted_ = true; dialog.close() }
        }
    }
}
