import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// The account is slowed down: the current speed and "Upgrade".
Pane {
    id: root
    property string title
    property string text
    property string actionText
    signal upgrade()

    padding: 16
    background: Rectangle { radius: Theme.cardRadius; color: Qt.rgba(1.0, 0.6, 0.0, Theme.dark ? 0.22 : 0.14) }
    ColumnLayout {
        width: parent.width
        spacing: 6
        RowLayout {
            spacing: 8
            AppIcon { name: "speed"; color: "#EF6C00" }
            PlainLabel { text: root.title; font: Theme.titleSmall; color: "#EF6C00" }
        }
        PlainLabel { objectName: "throttleText"; Layout.fillWidth: true; text: root.text }
        AppButton {
            objectName: "throttleUpgrade"
            Layout.alignment: Qt.AlignRight
            Layout.fillWidth: false
            kind: "text"
            text: root.actionText
            onClicked: root.upgrade()
        }
    }
}
