import QtQuick
import QtQuick.Controls.Material

// The vertical scroll bar of a page (`ScrollBar.vertical: PageScrollBar {}`): shown for as long
// as the page does not fit its window, so content below the fold never hides without a sign.
ScrollBar {
    objectName: "pageScrollBar"
    readonly property bool overflows: size < 0.999
    policy: overflows ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
}
