import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Account creation.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "registerScreen"
    title: AuthTexts.all.registerTitle
    showBack: true
    onBack: root.vm.signIn()
    loading: vm.loading
    loadingMessage: AuthTexts.all.creatingAccount
    Component.onCompleted: Qt.callLater(() => { if (root.visible) root.vm.screenShown() })

    SignInNavigation { vm: root.vm; router: root.router }

    Text {
        Layout.fillWidth: true
        text: AuthTexts.all.registerHeading
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.titleLarge
        color: Theme.textPrimary
    }
    PlainLabel {
        Layout.fillWidth: true
        Layout.topMargin: -8
        text: AuthTexts.all.registerIntro
        color: Theme.textSecondary
    }
    SignInField {
        objectName: "registerEmail"
        label: AuthTexts.all.email
        placeholder: "ana@example.com"
        value: root.vm.email
        errorText: root.vm.emailError
        reserveErrorLine: true
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        onEdited: (text) => root.vm.email = text
    }
    SignInField {
        objectName: "registerPassword"
        label: AuthTexts.all.password
        value: root.vm.password
        secret: true
        revealed: !root.vm.passwordHidden
        eyeTooltip: root.vm.eyeTooltip
        errorText: root.vm.passwordError
        reserveErrorLine: true
        onEdited: (text) => root.vm.password = text
        onEyeToggled: root.vm.passwordHidden = !root.vm.passwordHidden
    }
    SignInField {
        objectName: "registerConfirmation"
        label: AuthTexts.all.confirmPassword
        value: root.vm.confirmation
        secret: true
        showEye: false
        errorText: root.vm.confirmationError
        reserveErrorLine: true
        onEdited: (text) => root.vm.confirmation = text
    }
    SignInField {
        objectName: "registerReferral"
        label: AuthTexts.all.referralCode
        value: root.vm.referral
        onEdited: (text) => root.vm.referral = text
        onAccepted: root.vm.submit()
    }
    AppButton {
        objectName: "registerButton"
        Layout.topMargin: 6
        text: AuthTexts.all.registerButton
        onClicked: root.vm.submit()
    }
    RowLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 0
        PlainLabel { text: AuthTexts.all.haveAccount; color: Theme.textSecondary; wrapMode: Text.NoWrap }
        AppButton {
            objectName: "signInLink"
            kind: "text"
            leftPadding: 4
            text: AuthTexts.all.signInLink
            onClicked: root.vm.signIn()
        }
    }
}
