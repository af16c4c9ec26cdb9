import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The latest manual payment request: plan, amount, status and its timeline, with one OK button.
Dialog {
    id: root
    property var content: ({})   // ManualPaymentViewModel.statusDialog

    modal: true
    Overlay.modal: ModalScrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 360, 420)
    padding: 24
    topPadding: 8
    background: Rectangle { color: Theme.card; radius: 28 }
    title: content.title || ""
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

    // The content exists only while the dialog shows (see TwoFactorDialog).
    contentItem: Loader {
        active: root.visible
        sourceComponent: Component {
            ColumnLayout {
                objectName: "statusLines"
                spacing: 6
                Repeater {
                    model: root.content.lines || []
                    PlainLabel {
                        required property string modelData
                        required property int index
                        objectName: "statusLine" + index
                        Layout.fillWidth: true
                        text: modelData
                        font: index < 3 ? Theme.bodyLarge : Theme.bodyMedium
                        color: index < 3 ? Theme.textPrimary : Theme.textSecondary
                    }
                }
            }
        }
    }

    footer: DialogButtonBox {
        alignment: Qt.AlignRight
        background: Item {}
        AppButton {
            objectName: "statusOk"
            kind: "text"
            text: root.content.okLabel || "OK"
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            onClicked: root.close()
        }
    }
}
