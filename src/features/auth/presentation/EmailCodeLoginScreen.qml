import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Sign-in with a one-time code sent by e-mail.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "emailCodeLoginScreen"
    title: AuthTexts.all.emailCodeTitle
    showBack: true
    onBack: root.vm.usePassword()

    SignInNavigation { vm: root.vm; router: root.router }

    // E-mail step.
    ColumnLayout {
        visible: !root.vm.codeSent
        Layout.fillWidth: true
        spacing: 16
        SignInIcon { Layout.alignment: Qt.AlignHCenter; name: "mail"; color: Theme.accent; size: 56 }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: AuthTexts.all.emailCodeIntro
            color: Theme.textSecondary
        }
        SignInField {
            objectName: "emailCodeEmail"
            label: AuthTexts.all.email
            placeholder: "ana@example.com"
            value: root.vm.email
            field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onEdited: (text) => root.vm.email = text
            onAccepted: root.vm.requestCode()
        }
        AppButton {
            objectName: "requestCodeButton"
            text: AuthTexts.all.emailMeCode
            busy: root.vm.busy
            onClicked: root.vm.requestCode()
        }
        AppButton {
            objectName: "usePasswordLink"
            kind: "text"
            Layout.alignment: Qt.AlignHCenter
            text: AuthTexts.all.signInWithPassword
            onClicked: root.vm.usePassword()
        }
    }

    // Code step.
    ColumnLayout {
        visible: root.vm.codeSent
        Layout.fillWidth: true
        spacing: 16
        onVisibleChanged: if (visible) codeField.field.forceActiveFocus()
        SignInIcon { Layout.alignment: Qt.AlignHCenter; name: "mark_email_read"; color: Theme.successSnackBar; size: 56 }
        PlainLabel {
            objectName: "codeSentText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.vm.sentText
            color: Theme.textSecondary
        }
        SignInField {
            id: codeField
            objectName: "emailCodeCode"
            label: AuthTexts.all.code
            placeholder: "000000"
            value: root.vm.code
            centred: true
            spacing: 8
            field.font.pixelSize: 24
            field.inputMethodHints: Qt.ImhDigitsOnly
            onEdited: (text) => root.vm.code = text
            onAccepted: root.vm.verify()
        }
        AppButton {
            objectName: "verifyCodeButton"
            text: AuthTexts.all.signInWithCode
            busy: root.vm.busy
            enabled: root.vm.canVerify
            onClicked: root.vm.verify()
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            AppButton {
                objectName: "changeEmailButton"
                kind: "text"
                enabled: !root.vm.busy
                text: AuthTexts.all.changeEmail
                onClicked: root.vm.changeEmail()
            }
            AppButton {
                objectName: "resendCodeButton"
                kind: "text"
                enabled: !root.vm.busy
                text: AuthTexts.all.resendCode
                onClicked: root.vm.resendCode()
            }
        }
    }
}
