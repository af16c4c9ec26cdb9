import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material

// The update paths' closing notice: shown while the flow holds it, acknowledged with its button.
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
