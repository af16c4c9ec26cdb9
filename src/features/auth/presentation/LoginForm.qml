import QtQuick
import TarnekVpn
import QtQuick.Layouts

// E-mail, password and the sign-in button.
ColumnLayout {
    id: root
    property QtObject vm
    spacing: 14
    Layout.fillWidth: true

    SignInField {
        id: emailField
        objectName: "loginEmail"
        label: AuthTexts.all.email
        placeholder: "ana@example.com"
        value: root.vm.email
        errorText: root.vm.emailError
        reserveErrorLine: true
        field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        field.KeyNavigation.tab: passwordField.field
        onEdited: (text) => root.vm.email = text
        onAccepted: passwordField.field.forceActiveFocus()
    }
    SignInField {
        id: passwordField
        objectName: "loginPassword"
        label: AuthTexts.all.password
        value: root.vm.password
        secret: true
        revealed: !root.vm.passwordHidden
        eyeTooltip: root.vm.eyeTooltip
        errorText: root.vm.passwordError
        reserveErrorLine: true
        onEdited: (text) => root.vm.password = text
        onEyeToggled: root.vm.passwordHidden = !root.vm.passwordHidden
        onAccepted: root.vm.submit()
    }
    AppButton {
        objectName: "loginButton"
        Layout.topMargin: 6
        text: AuthTexts.all.logIn
        onClicked: root.vm.submit()
    }
}
