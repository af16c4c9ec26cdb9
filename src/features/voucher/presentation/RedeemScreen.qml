import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// Voucher redemption: the form, the needs-account view or the success view.
Rectangle {
    id: root
    objectName: "redeemScreen"
    required property QtObject viewModel
    signal navigate(string location)
    signal push(string location)
    signal close()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.texts.title

    Connections {
        target: root.viewModel
        function onNavigationRequested(location) { root.navigate(location) }
        function onPushRequested(location) { root.push(location) }
    }
    // The route's code is redeemed after the first frame.
    Component.onCompleted: Qt.callLater(root.viewModel.start)

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.texts.title
        ToolButton {
            objectName: "redeemClose"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.viewModel.texts.close
            ToolTip.visible: hovered
            ToolTip.text: root.viewModel.texts.close
            contentItem: AppIcon { name: "close"; color: Theme.appBarForeground }
            onClicked: root.close()
        }
    }

    LoadingOverlay {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        isLoading: root.viewModel.loading
        message: root.viewModel.texts.loading

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: body.implicitHeight + 48
            clip: true
            ColumnLayout {
                id: body
                x: 24
                y: 24
                width: Math.min(flick.width - 48, 480)
                anchors.horizontalCenter: parent.horizontalCenter

                ColumnLayout {
                    objectName: "redeemForm"
                    Layout.fillWidth: true
                    visible: root.viewModel.view === "form"
                    spacing: 12
                    AppIcon { Layout.alignment: Qt.AlignHCenter; name: "card_giftcard"; size: 72; color: Theme.accent }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.texts.formTitle
                        font: Theme.titleLarge
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.texts.formText
                        color: Theme.textSecondary
                    }
                    VoucherInput { Layout.fillWidth: true; Layout.topMargin: 12; viewModel: root.viewModel }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.texts.hint
                        color: Theme.textSecondary
                        font: Theme.bodySmall
                    }
                }

                ColumnLayout {
                    objectName: "needsAccount"
                    Layout.fillWidth: true
                    visible: root.viewModel.view === "needsAccount"
                    spacing: 12
                    AppIcon { Layout.alignment: Qt.AlignHCenter; name: "person_add"; size: 72; color: Theme.accent }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.texts.needsTitle
                        font: Theme.titleLarge
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.texts.needsText
                        color: Theme.textSecondary
                    }
                    AppButton {
                        objectName: "redeemWithCode"
                        Layout.fillWidth: true
                        Layout.topMargin: 12
                        kind: "filled"
                        text: root.viewModel.texts.withCode
                        onClicked: root.viewModel.signInWithCode()
                    }
                    AppButton {
                        objectName: "redeemSignIn"
                        Layout.fillWidth: true
                        kind: "text"
                        text: root.viewModel.texts.signIn
                        onClicked: root.viewModel.signIn()
                    }
                    AppButton {
                        objectName: "redeemRegister"
                        Layout.fillWidth: true
                        kind: "text"
                        text: root.viewModel.texts.register
                        onClicked: root.viewModel.createAccount()
                    }
                }

                RedeemSuccess {
                    objectName: "redeemSuccess"
                    Layout.fillWidth: true
                    visible: root.viewModel.view === "success"
                    viewModel: root.viewModel
                }
            }
        }
    }
}
