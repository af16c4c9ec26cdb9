import QtQuick
import TarnekVpn

// A focus mark drawn over its parent; it lets pointer events through.
Rectangle {
    property bool active: false
    property int ringWidth: Theme.focusBorder
    property real radius_: 0

    anchors.fill: parent
    radius: radius_
    color: "transparent"
    border.width: active ? ringWidth : 0
    border.color: Theme.focusRing
    visible: active
    enabled: false
}
