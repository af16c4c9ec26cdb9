import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Asks before signing out. `answered(true)` only when the user chose to log out; clicking
// outside or Cancel answers false.
Dialog {
    id: root
    signal answered(bool logOut)
    property bool chose: false

    modal: true
    FocusReturn { popup: root }

    Overlay.modal: ModalScrim {}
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
    title: AuthTexts.all.logOut
    onAboutToShow: chose = false
    onClosed: root.answered(chose)

    // The content exists only while the dialog shows (see TwoFactorDialog).
    contentItem: Loader {
        active: root.visible
        sourceComponent: Component {
            ColumnLayout {
                spacing: 12
                PlainLabel { Layout.fillWidth: true; text: AuthTexts.all.logOutQuestion }
                PlainLabel {
                    Layout.fillWidth: true
                    text: AuthTexts.all.logOutWarning
                    color: "#EF6C00"
                    font: Theme.bodySmall
                }
            }
        }
    }

    footer: DialogButtons {
        AppButton {
            objectName: "logoutCancel"
            kind: "text"
            text: AuthTexts.all.cancel
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            onClicked: root.close()
        }
        Button {
            id: confirm
            objectName: "logoutConfirm"
            flat: true
            text: AuthTexts.all.logOut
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
