import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material

// Above everything: the update flow's veil and the closing notice of both update paths.
Item {
    id: root
    anchors.fill: parent
    z: 2000

    LoadingOverlay {
        anchors.fill: parent
        isLoading: UpdateFlow.veil
        message: UpdateFlow.texts.veil
    }

    // The notice is made the first time it shows.
    property Dialog notice_: null

    function makeNotice() {
        if (UpdateFlow.closingNotice && !root.notice_)
            root.notice_ = noticeComponent.createObject(root)
    }

    Connections {
        target: UpdateFlow
        function onChanged() { root.makeNotice() }
    }
    Component.onCompleted: makeNotice()

    Component {
        id: noticeComponent
        Dialog {
            id: notice
            objectName: "closingNotice"
            parent: Overlay.overlay
            modal: true
            Overlay.modal: ModalScrim {}
            anchors.centerIn: parent
            width: Math.min(parent ? parent.width - 48 : 360, 400)
            padding: 24
            topPadding: 8
            // It cannot be dismissed by tapping outside it.
            closePolicy: Popup.NoAutoClose
            visible: UpdateFlow.closingNotice
            background: Rectangle { color: Theme.card; radius: 28 }
            title: UpdateFlow.texts.noticeTitle
            header: Text {
                text: notice.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                leftPadding: 24
                rightPadding: 24
                topPadding: 24
                bottomPadding: 8
                font: Theme.titleLarge
                color: Theme.textPrimary
            }
            contentItem: PlainLabel {
                text: UpdateFlow.texts.noticeText
                color: Theme.textSecondary
            }
            footer: DialogButtons {
                AppButton {
                    objectName: "closingNoticeOk"
                    kind: "text"
                    text: UpdateFlow.texts.ok
                    onClicked: UpdateFlow.acknowledgeClosingNotice()
                }
            }
        }
    }
}
