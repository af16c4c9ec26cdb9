import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Over every page while the session waits for user verification.
SignInPage {
    id: root
    property QtObject vm
    property var router: null

    objectName: "biometricLockScreen"
    Component.onCompleted: Qt.callLater(() => root.vm.screenShown())

    SignInNavigation { vm: root.vm; router: root.router }

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 96
        implicitHeight: 96
        radius: 48
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
        SignInIcon { anchors.centerIn: parent; name: "fingerprint"; color: Theme.accent; size: 52 }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: AuthTexts.all.lockedTitle
        textFormat: Text.PlainText
        font: Theme.titleLarge
        color: Theme.textPrimary
    }
    PlainLabel {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AuthTexts.all.lockedText
        color: Theme.textSecondary
    }
    AppButton {
        id: unlockButton
        objectName: "unlockButton"
        Layout.topMargin: 8
        text: AuthTexts.all.unlock
        iconName: "lock_open"
        busy: root.vm.busy
        onClicked: root.vm.unlock()
    }
    AppButton {
        objectName: "lockLogoutButton"
        kind: "text"
        Layout.alignment: Qt.AlignHCenter
        text: AuthTexts.all.logOut
        onClicked: root.vm.logout()
    }
}
