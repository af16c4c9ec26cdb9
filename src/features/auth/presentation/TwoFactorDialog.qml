import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The second-factor code dialog. Clicking outside does not close it.
Dialog {
    id: root
    property QtObject vm

    modal: true
    FocusReturn { popup: root }

    Overlay.modal: ModalScrim {}
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 360, 400)
    padding: 24
    topPadding: 8
    background: Rectangle { color: Theme.card; radius: 28 }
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
    title: AuthTexts.all.twoFactorTitle
    onOpened: if (body.item) body.item.focusCode()

    Connections {
        target: root.vm
        function onTwoFactorClosing() { root.close() }
    }

    // The content exists only while the dialog shows, so nothing of a closed dialog takes part
    // in the window's layout.
    contentItem: Loader {
        id: body
        active: root.visible
        sourceComponent: Component {
            ColumnLayout {
                function focusCode() { codeField.field.forceActiveFocus() }
                spacing: 16
                PlainLabel {
                    Layout.fillWidth: true
                    text: AuthTexts.all.twoFactorText
                    color: Theme.textSecondary
                }
                SignInField {
                    id: codeField
                    objectName: "twoFactorCode"
                    label: AuthTexts.all.code
                    placeholder: "000000"
                    value: root.vm.twoFactorCode
                    errorText: root.vm.twoFactorError
                    reserveErrorLine: true
                    centred: true
                    spacing: 6
                    field.font.pixelSize: 26
                    field.inputMethodHints: Qt.ImhDigitsOnly
                    onEdited: (text) => root.vm.twoFactorCode = text
                    onAccepted: root.vm.submitTwoFactor()
                }
            }
        }
    }

    footer: DialogButtons {
        AppButton {
            objectName: "twoFactorCancel"
            kind: "text"
            text: AuthTexts.all.cancel
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: root.close()
        }
        AppButton {
            objectName: "twoFactorVerify"
            kind: "text"
            text: AuthTexts.all.verify
            onClicked: root.vm.submitTwoFactor()
        }
    }
}
