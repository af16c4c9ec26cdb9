import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The password sign-in page.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "loginScreen"
    loading: vm.loading
    loadingMessage: AuthTexts.all.signingIn

    SignInNavigation { vm: root.vm; router: root.router }
    Connections {
        target: root.vm
        function onTwoFactorRequested() { twoFactor.open() }
    }
    TwoFactorDialog { id: twoFactor; objectName: "twoFactorDialog"; vm: root.vm; parent: root }

    BrandHeader { line: AuthTexts.all.brandTagline; Layout.bottomMargin: 8 }
    LoginForm { vm: root.vm }
    // The links stand on the window's axis: none of them widens, so the column is only as wide
    // as its widest link and is centred itself.
    ColumnLayout {
        Layout.alignment: Qt.AlignHCenter
        spacing: 0
        AppButton {
            objectName: "voucherLink"
            kind: "text"
            iconName: ""
            Layout.alignment: Qt.AlignHCenter
            text: AuthTexts.all.haveAccessCode
            onClicked: root.vm.openVoucher()
        }
        AppButton {
            objectName: "emailCodeLink"
            kind: "text"
            Layout.alignment: Qt.AlignHCenter
            text: AuthTexts.all.signInWithEmailCode
            onClicked: root.vm.openEmailCode()
        }
        AppButton {
            objectName: "forgotLink"
            kind: "text"
            Layout.alignment: Qt.AlignHCenter
            text: AuthTexts.all.forgotPassword
            onClicked: root.vm.openForgotPassword()
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 0
            PlainLabel { text: AuthTexts.all.noAccount; color: Theme.textSecondary; wrapMode: Text.NoWrap }
            AppButton {
                objectName: "registerLink"
                kind: "text"
                leftPadding: 4
                text: AuthTexts.all.signUpLink
                onClicked: root.vm.openRegister()
            }
        }
    }
    AppVersionLabel { Layout.alignment: Qt.AlignHCenter; prefix: "v" }
}
