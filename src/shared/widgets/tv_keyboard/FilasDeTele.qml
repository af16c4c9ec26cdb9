import QtQuick

// A grid for the television layout: each child gets (width − (columns − 1) × spacing) / columns
// and the children flow left to right, wrapping, with `spacing` between them both ways.
Flow {
    id: root
    property int columns: 2
    readonly property real anchoDeCelda: columns > 0 ? Math.max(0, (width - (columns - 1) * spacing) / columns) : width

    flow: Flow.LeftToRight
    onAnchoDeCeldaChanged: ajustar()
    onChildrenChanged: ajustar()
    Component.onCompleted: ajustar()

    function ajustar() {
        for (let i = 0; i < children.length; ++i) children[i].width = anchoDeCelda
    }
}
