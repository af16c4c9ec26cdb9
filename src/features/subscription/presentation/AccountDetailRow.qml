import QtQuick
import QtQuick.Layouts
import TarnekVpn

// One label/value row of an account card: the label in grey on the left, the value on the right.
RowLayout {
    id: root
    property string label
    property string value
    spacing: 12
    Accessible.role: Accessible.StaticText
    Accessible.name: label + ": " + value
    PlainLabel {
        text: root.label
        color: Theme.textSecondary
        Layout.fillWidth: true
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        Accessible.ignored: true
    }
    PlainLabel {
        text: root.value
        font: Theme.labelLarge
        horizontalAlignment: Text.AlignRight
        wrapMode: Text.NoWrap
        Accessible.ignored: true
    }
}
