import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shows its child (the routed page) and, at most once, the optional-update dialog.
Item {
    id: root
    default property alias content: holder.data
    property QtObject vm: OptionalUpdatePromptViewModel {}
    // False while a gate covers the routed page.
    property bool shown: true

    onShownChanged: vm.shown = shown
    Component.onCompleted: {
        vm.shown = shown
        // After the first frame: the result that was there before this prompt existed.
        Qt.callLater(() => root.vm.checkCurrent())
    }

    Item { id: holder; anchors.fill: parent }

    // The dialog is made when the prompt first shows (most starts never show it).
    property Dialog dialog_: null

    Connections {
        target: root.vm
        function onPromptRequested() {
            if (!root.dialog_)
                root.dialog_ = dialogComponent.createObject(root)
            root.dialog_.open()
        }
    }

    Component {
        id: dialogComponent
        Dialog {
            id: dialog
            objectName: "optionalUpdateDialog"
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
            title: root.vm.texts.title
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
            onClosed: root.vm.answer(accepted_)
            contentItem: PlainLabel {
                objectName: "optionalUpdateText"
                text: root.vm.texts.text
                color: Theme.textSecondary
            }
            footer: DialogButtons {
                AppButton {
                    objectName: "optionalUpdateLater"
                    kind: "text"
                    text: root.vm.texts.later
                    DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                    onClicked: dialog.close()
                }
                AppButton {
                    objectName: "optionalUpdateNow"
                    Layout.fillWidth: false
                    text: root.vm.texts.updateNow
                    DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                    onClicked: { dialog.accepted_ = true; dialog.close() }
                }
            }
        }
    }
}
