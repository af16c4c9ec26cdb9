import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Nothing to show yet: an icon, a title and a message, centred.
Item {
    id: root
    property string icon: "inbox"
    property string title
    property string message

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480)
        spacing: 0
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: root.icon
            size: 64
            color: Theme.mutedGrey
            opacity: 0.6
        }
        Text {
            Layout.topMargin: 16
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleMedium.pixelSize
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            Layout.topMargin: 8
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.mutedGrey
        }
    }
}
