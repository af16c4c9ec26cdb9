import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The first page of a signed-out user who has not been onboarded.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "welcomeScreen"

    SignInNavigation { vm: root.vm; router: root.router }

    BrandHeader { line: AuthTexts.all.welcomeText; Layout.bottomMargin: 16 }
    AppButton {
        objectName: "welcomeCreate"
        text: AuthTexts.all.createAccount
        onClicked: root.vm.createAccount()
    }
    AppButton {
        objectName: "welcomeLogin"
        kind: "outlined"
        text: AuthTexts.all.alreadyHaveAccount
        onClicked: root.vm.haveAccount()
    }
    AppButton {
        objectName: "welcomeVoucher"
        kind: "text"
        Layout.alignment: Qt.AlignHCenter
        text: AuthTexts.all.haveAccessCode
        iconName: "ticket"
        onClicked: root.vm.accessCode()
    }
    PlainLabel {
        Layout.fillWidth: true
        Layout.topMargin: 8
        horizontalAlignment: Text.AlignHCenter
        text: AuthTexts.all.welcomeNote
        color: Theme.textSecondary
        font: Theme.bodySmall
    }
}
