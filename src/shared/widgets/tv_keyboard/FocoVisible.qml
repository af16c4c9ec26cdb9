import QtQuick
import QtQuick.Templates as T
import TarnekVpn

// A tappable area with rounded corners that draws a ring over its content while it has the
// keyboard focus (`visualFocus`: reached by Tab, Backtab or a shortcut); a press focuses it
// without a ring. The ring lets pointer events through.
T.Control {
    id: root
    property real radius: 12
    property bool autofocus: false
    readonly property bool focused: visualFocus
    // The accessible role, a button unless set: Qt Quick takes a control's role from its class,
    // so the item's own interface (ItemAccessible) reports this one.
    property int accessibleRole: Accessible.Button
    signal tapped()

    Accessible.role: accessibleRole

    activeFocusOnTab: true
    padding: 0
    Component.onCompleted: if (autofocus) forceActiveFocus(Qt.TabFocusReason)
    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.tapped()
            event.accepted = true
        }
    }
    TapHandler {
        onTapped: {
            root.forceActiveFocus(Qt.MouseFocusReason)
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
