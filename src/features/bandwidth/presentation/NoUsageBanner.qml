import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// Nothing used yet in this period.
Pane {
    id: root
    property string message
    padding: 16
    background: Rectangle { radius: Theme.cardRadius; color: Qt.rgba(0.13, 0.59, 0.95, Theme.dark ? 0.20 : 0.10) }
    RowLayout {
        width: parent.width
        spacing: 12
        AppIcon { name: "info"; color: Theme.accent }
        PlainLabel { objectName: "noUsageText"; Layout.fillWidth: true; text: root.message; color: Theme.textSecondary }
    }
}
