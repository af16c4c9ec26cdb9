import QtQuick
import TarnekVpn

// Hosts a text field built by `builder`. Off television the field passes through unchanged:
// the bindings say `tvActive: false` and no key is intercepted.
Item {
    id: root
    property Component builder
    property string label
    readonly property var bindings: ({ tvActive: TvLayout.esTele })
    readonly property alias field: loader.item

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight
    Loader {
        id: loader
        width: parent.width
        sourceComponent: root.builder
    }
}
