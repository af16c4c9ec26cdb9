import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// Pull-to-refresh for a Flickable: dragging the content down past `threshold` and letting go
// emits refresh(); the indicator shows while pulled and while `refreshing`.
Item {
    id: root
    required property Flickable flickable
    property bool refreshing: false
    property real threshold: 72
    signal refresh()

    readonly property real pull: flickable ? Math.max(0, -flickable.contentY - flickable.topMargin) : 0
    anchors.top: flickable ? flickable.top : undefined
    anchors.horizontalCenter: flickable ? flickable.horizontalCenter : undefined
    width: 40
    height: 40
    z: 2
    visible: refreshing || pull > 4

    Connections {
        target: root.flickable
        function onDragEnded() {
            if (root.pull >= root.threshold && !root.refreshing)
                root.refresh()
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: root.refreshing ? 12 : Math.min(root.pull, root.threshold) * 0.5
        radius: 20
        color: Theme.card
        border.color: Theme.outline
        border.width: 1
        BusyIndicator {
            anchors.centerIn: parent
            width: 28
            height: 28
            running: root.visible
            opacity: root.refreshing ? 1 : Math.min(1, root.pull / root.threshold)
        }
    }
}
