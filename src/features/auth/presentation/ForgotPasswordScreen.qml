import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Asks for password-reset instructions by e-mail.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "forgotPasswordScreen"
    title: AuthTexts.all.recoverTitle
    showBack: true
    onBack: root.vm.backToLogin()

    SignInNavigation { vm: root.vm; router: root.router }

    ColumnLayout {
        visible: !root.vm.sent
        Layout.fillWidth: true
        spacing: 16
        SignInIcon { Layout.alignment: Qt.AlignHCenter; name: "lock_reset"; color: Theme.accent; size: 56 }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: AuthTexts.all.recoverIntro
            color: Theme.textSecondary
        }
        SignInField {
            objectName: "forgotEmail"
            label: AuthTexts.all.email
            placeholder: "ana@example.com"
            value: root.vm.email
            errorText: root.vm.emailError
            reserveErrorLine: true
            field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            onEdited: (text) => root.vm.email = text
            onAccepted: root.vm.submit()
        }
        AppButton {
            objectName: "sendInstructionsButton"
            text: AuthTexts.all.sendInstructions
            busy: root.vm.busy
            onClicked: root.vm.submit()
        }
    }

    ColumnLayout {
        objectName: "forgotSentView"
        visible: root.vm.sent
        Layout.fillWidth: true
        spacing: 16
        SignInIcon { Layout.alignment: Qt.AlignHCenter; name: "mark_email_read"; color: Theme.successSnackBar; size: 64 }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: AuthTexts.all.emailSent
            textFormat: Text.PlainText
            font: Theme.titleLarge
            color: Theme.textPrimary
        }
        PlainLabel {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: AuthTexts.all.emailSentText
            color: Theme.textSecondary
        }
        AppButton {
            objectName: "backToLoginButton"
            text: AuthTexts.all.backToLogin
            onClicked: root.vm.backToLogin()
        }
    }
}
