import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The vertical scroll bar of a page (`ScrollBar.vertical: PageScrollBar {}`): a slim handle,
// shown for as long as the page does not fit its window, so content below the fold never hides
// without a sign.
ScrollBar {
    id: bar
    objectName: "pageScrollBar"
    // Before its first layout the page has no height, and no size to compare.
    readonly property bool overflows: size > 0 && size < 0.995
    policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
    padding: 2
    Accessible.name: L10n.t("Page scroll", "Desplazamiento de la página")
    contentItem: Rectangle {
        implicitWidth: bar.hovered || bar.pressed ? 8 : 5
        implicitHeight: implicitWidth
        radius: width / 2
        color: Theme.textSecondary
        opacity: bar.policy === ScrollBar.AlwaysOn || bar.active ? (bar.pressed ? 0.7 : 0.45) : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
    }
    background: Item {}
}
