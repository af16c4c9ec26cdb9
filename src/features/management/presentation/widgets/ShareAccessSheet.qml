import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The invitation for a code: the text to send, the code chip, Copy and Share.
AppBottomSheet {
    id: sheet
    objectName: "shareAccessSheet"
    property ShareAccessViewModel viewModel: ShareAccessViewModel {}

    accessibleName: viewModel.title
    // Each value may be undefined.
    function show(code, planName, durationDays) {
        viewModel.code = code === undefined ? null : code
        viewModel.planName = planName === undefined ? null : planName
        viewModel.durationDays = durationDays === undefined ? null : durationDays
        open()
    }

    body: Component {
        ColumnLayout {
            spacing: 14
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.title
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleLarge.pixelSize
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.mutedGrey
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(220, invitation.implicitHeight + 24)
                radius: 12
                color: Theme.dark ? "#1E1E1E" : "#F8F9FA"
                Flickable {
                    id: scroller
                    anchors.fill: parent
                    anchors.margins: 12
                    clip: true
                    contentWidth: width
                    contentHeight: invitation.implicitHeight
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar { Accessible.name: L10n.t("Invitation scroll", "Desplazamiento de la invitación") }
                    TextEdit {
                        id: invitation
                        objectName: "invitationText"
                        width: scroller.width
                        text: sheet.viewModel.invitation
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                        color: Theme.textPrimary
                        Accessible.role: Accessible.EditableText
                        Accessible.name: text
                    }
                }
            }
            CodeChip {
                objectName: "codeChip"
                Layout.fillWidth: true
                visible: sheet.viewModel.hasCode
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                AppButton {
                    objectName: "copyInvitation"
                    Layout.preferredWidth: 1
                    kind: "outlined"
                    iconName: "content_copy"
                    text: sheet.viewModel.copyLabel
                    onClicked: sheet.viewModel.copy()
                }
                AppButton {
                    objectName: "shareInvitation"
                    Layout.preferredWidth: 1
                    iconName: "share"
                    text: sheet.viewModel.shareLabel
                    onClicked: sheet.viewModel.share()
                }
            }
        }
    }

    component CodeChip: FocoVisible {
        implicitHeight: 48
        radius: 12
        accessibleRole: Accessible.Button
        Accessible.name: sheet.viewModel.codeChipName
        Accessible.onPressAction: sheet.viewModel.copyCode()
        onTapped: sheet.viewModel.copyCode()
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Qt.rgba(0.102, 0.451, 0.910, 0.08)
            border.width: 1
            border.color: Qt.rgba(0.102, 0.451, 0.910, 0.30)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 14
                spacing: 10
                AppIcon { name: "key"; size: 20; color: "#1A73E8" }
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.codeText
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                    font.letterSpacing: 1
                    color: Theme.textPrimary
                }
                AppIcon { name: "content_copy"; size: 20; color: "#1A73E8" }
            }
        }
    }
}
