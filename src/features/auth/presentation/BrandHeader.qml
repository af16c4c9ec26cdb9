import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Shield disc, "TarnekVPN" and an optional line under it.
ColumnLayout {
    id: root
    property string line
    spacing: 8
    Layout.fillWidth: true
    // Without a line nothing in it can grow, so it keeps its own width: centred then.
    Layout.alignment: Qt.AlignHCenter

    Rectangle {
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 72
        implicitHeight: 72
        radius: 36
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14)
        AppIcon { anchors.centerIn: parent; name: "shield"; color: Theme.accent; size: 40 }
    }
    Text {
        Layout.alignment: Qt.AlignHCenter
        text: "TarnekVPN"
        textFormat: Text.PlainText
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font: Theme.headlineMedium
        color: Theme.textPrimary
    }
    PlainLabel {
        visible: root.line !== ""
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: root.line
        color: Theme.textSecondary
    }
}
