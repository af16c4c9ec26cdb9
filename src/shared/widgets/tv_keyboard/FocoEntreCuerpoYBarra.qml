import QtQuick
import TarnekVpn

// The tab pages and the tab bar: pages fill the space, the bar sits below (desktop) or on the
// left (television rail). Off television nothing else happens: arrow keys are not intercepted.
Item {
    id: root
    property Item body
    property Item bar
    property string side: "abajo"   // "abajo" or "izquierda"
    property int currentIndex: 0

    onBodyChanged: layout()
    onBarChanged: layout()
    onWidthChanged: layout()
    onHeightChanged: layout()
    Component.onCompleted: layout()

    function layout() {
        if (!body || !bar) return
        body.parent = root
        bar.parent = root
        if (side === "izquierda") {
            bar.x = 0; bar.y = 0; bar.height = height
            body.x = bar.width; body.y = 0; body.width = width - bar.width; body.height = height
        } else {
            bar.x = 0; bar.width = width; bar.y = height - bar.implicitHeight; bar.height = bar.implicitHeight
            body.x = 0; body.y = 0; body.width = width; body.height = height - bar.implicitHeight
        }
    }
}
