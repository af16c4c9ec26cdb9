import QtQuick
import QtQuick.Controls
import TarnekVpn

// A dialog's button row: right-aligned, no background. To accessibility it is a plain group
// (ItemAccessible reports the role; the control's own would make it a tab list).
DialogButtonBox {
    readonly property int accessibleRole: Accessible.Grouping
    alignment: Qt.AlignRight
    background: Item {}
}
