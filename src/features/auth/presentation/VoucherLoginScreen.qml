import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Sign-in with an access code.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "voucherLoginScreen"
    title: AuthTexts.all.voucherTitle
    showBack: true
    onBack: if (root.router) root.router.cerrarPantalla("/auth/login")
    Component.onCompleted: if (vm.focusOnOpen) codeField.field.forceActiveFocus()

    SignInNavigation { vm: root.vm; router: root.router }

    SignInIcon { Layout.alignment: Qt.AlignHCenter; name: "key"; color: Theme.accent; size: 56 }
    PlainLabel {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AuthTexts.all.voucherIntro
        color: Theme.textSecondary
    }
    SignInField {
        id: codeField
        objectName: "voucherCode"
        label: AuthTexts.all.yourCode
        placeholder: "T-XXXX-XXXX-XXXX"
        value: root.vm.code
        centred: true
        spacing: 2
        field.inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        onEdited: (text) => root.vm.code = text
        onAccepted: root.vm.submit()
    }
    AppButton {
        objectName: "voucherSubmit"
        text: AuthTexts.all.signInAndConnect
        busy: root.vm.busy
        enabled: root.vm.canSubmit
        onClicked: root.vm.submit()
    }
    PlainLabel {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AuthTexts.all.keepCode
        color: Theme.textSecondary
        font: Theme.bodySmall
    }
    AppButton {
        objectName: "emailAccountLink"
        kind: "text"
        Layout.alignment: Qt.AlignHCenter
        enabled: !root.vm.busy
        text: AuthTexts.all.haveEmailAccount
        onClicked: root.vm.useEmailAccount()
    }
}
