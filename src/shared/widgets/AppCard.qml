import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

// Card: 16 px corners, elevation 1, the theme's card colour.
Pane {
    padding: 16
    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.card
        border.width: Theme.dark ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.06)
    }
}
