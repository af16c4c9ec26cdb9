import QtQuick
import QtQuick.Controls.Material

// The Material switch. Its thumb is drawn through a shadow effect made of shaders, which the
// software scene graph cannot draw: there the thumb vanished, leaving a bare track that reads
// as a disabled switch. Without shaders the thumb is drawn flat, outlined where a shadow would be.
Switch {
    id: control
    readonly property bool flatThumb: GraphicsInfo.api === GraphicsInfo.Software

    Binding {
        target: control.indicator.Material
        property: "elevation"
        value: 0
        when: control.flatThumb
    }
    Binding {
        target: control.indicator.handle.border
        property: "width"
        value: 1
        when: control.flatThumb
    }
    Binding {
        target: control.indicator.handle.border
        property: "color"
        value: Qt.rgba(0, 0, 0, 0.26)
        when: control.flatThumb
    }
}
