import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

// Pull-to-refresh for a Flickable (or ListView), by touch or mouse drag: dragging the content
// down past `threshold` at its top and letting go emits `refresh`. Pages that wait for the new
// value bind `refreshing`; the indicator spins while it is true.
Item {
    id: root
    required property Flickable target
    property bool refreshing: false
    property real threshold: 72
    signal refresh()

    readonly property real pulled: target ? Math.max(0, target.originY - target.contentY - target.topMargin) : 0
    readonly property real progress: Math.min(1, pulled / threshold)

    anchors.top: target ? target.top : undefined
    anchors.horizontalCenter: target ? target.horizontalCenter : undefined
    width: 40
    height: 40
    z: 10
    visible: refreshing || pulled > 4
    Accessible.ignored: true

    Connections {
        target: root.target
        function onDragEnded() {
            if (root.pulled >= root.threshold) root.refresh()
        }
    }

    Rectangle {
        y: root.refreshing ? 12 : Math.min(root.pulled, root.threshold) - 28
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        radius: 20
        color: Theme.card
        border.width: Theme.dark ? 0 : 1
        border.color: Qt.rgba(0, 0, 0, 0.08)
        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            running: root.refreshing
            visible: root.refreshing
        }
        AppIcon {
            anchors.centerIn: parent
            visible: !root.refreshing
            name: "refresh"
            size: 22
            color: Theme.accent
            rotation: root.progress * 270
            opacity: 0.4 + 0.6 * root.progress
        }
    }
}
