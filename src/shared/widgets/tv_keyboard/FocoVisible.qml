import QtQuick
import TarnekVpn

// A tappable area with rounded corners that draws a ring over its content while it has the
// keyboard focus; the ring lets pointer events through.
Item {
    id: root
    property real radius: 12
    property bool autofocus: false
    readonly property bool focused: activeFocus
    signal tapped()

    activeFocusOnTab: true
    Component.onCompleted: if (autofocus) forceActiveFocus()
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.tapped()
            event.accepted = true
        }
    }
    TapHandler {
        onTapped: {
            root.forceActiveFocus()
            root.tapped()
        }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        z: 100
        radius: root.radius
        color: "transparent"
        visible: root.focused
        border.width: TvLayout.grosorDelCerco
        border.color: Theme.focusRing
    }
}
