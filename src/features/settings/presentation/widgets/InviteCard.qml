import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import TarnekVpn

// The invitation card: the referral code, WhatsApp and copy buttons, what the invitations earned.
AppCard {
    id: card
    required property QtObject vm
    objectName: "inviteCard"

    ColumnLayout {
        width: parent.width
        spacing: 10
        PlainLabel { Layout.fillWidth: true; text: card.vm.texts.inviteTitle; font: Theme.titleMedium }
        PlainLabel { Layout.fillWidth: true; text: card.vm.texts.inviteText; font: Theme.bodyMedium; color: Theme.textSecondary }
        PlainLabel { Layout.topMargin: 4; text: card.vm.texts.yourCode; font: Theme.labelMedium; color: Theme.textSecondary }
        TextEdit {
            objectName: "referralCode"
            Layout.fillWidth: true
            text: card.vm.referralCode
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            font.family: "monospace"
            font.pixelSize: 20
            font.weight: Font.DemiBold
            font.letterSpacing: 2
            color: Theme.textPrimary
            selectionColor: Theme.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: card.vm.texts.yourCode + " " + text
        }
        AppButton {
            objectName: "shareWhatsApp"
            Layout.fillWidth: true
            kind: "filled"
            iconName: "chat"
            text: card.vm.texts.shareWhatsApp
            onClicked: card.vm.shareOnWhatsApp()
        }
        AppButton {
            objectName: "copyInviteLink"
            Layout.fillWidth: true
            kind: "outlined"
            iconName: "link"
            text: card.vm.texts.copyLink
            onClicked: card.vm.copyLink()
        }
        PlainLabel {
            objectName: "conversionLine"
            Layout.fillWidth: true
            text: card.vm.conversionLine
            font: Theme.bodySmall
            color: Theme.textSecondary
        }
    }
}
