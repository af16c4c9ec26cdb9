import QtQuick
import TarnekVpn
import QtQuick.Shapes

// An icon of the app's icon set, drawn at `size` px in `color`.
Item {
    id: root
    property string name
    property color color: Theme.textPrimary
    property real size: 24

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    // An icon with no drawing (no name, or one not in the set) makes no Shape.
    ShapeLoader {
        objectName: "iconDrawing"
        wanted: IconSet.has(root.name)
        sourceComponent: Shape {
            width: 24
            height: 24
            scale: root.size / 24
            transformOrigin: Item.TopLeft
            layer.enabled: true
            layer.samples: 4
            layer.smooth: true
            layer.textureSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))

            ShapePath {
                readonly property bool filled: IconSet.isFilled(root.name)
                strokeColor: filled ? "transparent" : root.color
                strokeWidth: filled ? 0 : 2
                fillColor: filled ? root.color : "transparent"
                fillRule: ShapePath.OddEvenFill
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: IconSet.path(root.name) }
            }
        }
    }
}
