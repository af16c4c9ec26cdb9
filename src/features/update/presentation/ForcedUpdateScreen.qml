import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// In place of everything while a forced update is pending; the back action cannot leave it.
Rectangle {
    id: root
    property QtObject vm: ForcedUpdateViewModel {}

    objectName: "forcedUpdateScreen"
    color: Theme.pageBackground
    focus: true
    Keys.onPressed: (event) => { if (event.key === Qt.Key_Back || event.key === Qt.Key_Escape) event.accepted = true }

    Flickable {
        anchors.fill: parent
        contentHeight: Math.max(height, column.implicitHeight + 64)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: Math.min(parent.width - 48, 480)
            anchors.centerIn: parent
            spacing: 16

            AppIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "system_update"
                size: 72
                color: "#1A73E8"
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.vm.texts.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.vm.message
                color: Theme.textSecondary
            }
            PlainLabel {
                objectName: "forcedUpdateNotes"
                Layout.fillWidth: true
                visible: root.vm.notes !== ""
                horizontalAlignment: Text.AlignHCenter
                text: root.vm.notes
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: root.vm.updating
                spacing: 8
                ProgressBar {
                    objectName: "forcedUpdateProgress"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    value: root.vm.progress
                    Accessible.name: root.vm.progressText
                }
                PlainLabel {
                    objectName: "forcedUpdateProgressText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.vm.progressText
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                visible: !root.vm.updating
                spacing: 8
                AppButton {
                    objectName: "forcedUpdateNow"
                    Layout.fillWidth: true
                    text: root.vm.texts.updateNow
                    onClicked: root.vm.startUpdate()
                }
                AppButton {
                    objectName: "forcedUpdateManual"
                    kind: "text"
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.vm.manualDownloadOffered
                    text: root.vm.texts.downloadManually
                    onClicked: root.vm.openDownloadPage()
                }
                PlainLabel {
                    objectName: "forcedUpdateError"
                    Layout.fillWidth: true
                    visible: root.vm.error !== ""
                    horizontalAlignment: Text.AlignHCenter
                    text: root.vm.error
                    color: "#E53935"
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
                AppButton {
                    objectName: "forcedUpdateContinue"
                    kind: "text"
                    Layout.alignment: Qt.AlignHCenter
                    visible: root.vm.continueOffered
                    text: root.vm.texts.continueWithout
                    onClicked: root.vm.continueWithoutUpdating()
                }
            }
            PlainLabel {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: root.vm.currentVersionText
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
