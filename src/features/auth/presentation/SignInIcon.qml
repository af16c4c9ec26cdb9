import QtQuick
import TarnekVpn
import QtQuick.Shapes

// Line icons of the sign-in screens, drawn like the app's icon set.
Item {
    id: root
    property string name
    property color color: Theme.textPrimary
    property real size: 24

    readonly property var paths: ({
        mail: "M3.5 6 H20.5 V18 H3.5 Z M3.5 6.5 L12 13 L20.5 6.5",
        mark_email_read: "M20.5 11 V6 H3.5 V18 H12 M3.5 6.5 L12 13 L20.5 6.5 M14.5 17 L16.8 19.3 L21 15",
        key: "M8 9 A4 4 0 1 0 8 17 A4 4 0 1 0 8 9 Z M12 13 H21 M18 13 V16 M15.5 13 V15.5",
        lock_reset: "M5 11 H15 V20 H5 Z M7.5 11 V8 A2.5 2.5 0 0 1 12.5 8 V11 M10 14.5 V16.5 M17.5 6 A5 5 0 1 1 19.5 13 M17.5 2.8 V6 H20.7",
        fingerprint: "M7 19 C5.8 17 5.2 14.8 5.2 12.5 A6.8 6.8 0 0 1 18.8 12.5 C18.8 14 18.6 15.3 18.2 16.5 M9.6 20.5 C8.6 18.2 8.2 15.5 8.2 12.8 A3.8 3.8 0 0 1 15.8 12.8 C15.8 15.5 15.3 17.8 14.4 20 M12 12.8 C12 15.8 12.4 18.2 12.9 20.8 M7.2 6.2 A8.5 8.5 0 0 1 16.8 6.2",
        visibility: "M2.5 12 C4.5 7.8 8 5.5 12 5.5 C16 5.5 19.5 7.8 21.5 12 C19.5 16.2 16 18.5 12 18.5 C8 18.5 4.5 16.2 2.5 12 Z M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 Z",
        visibility_off: "M2.5 12 C4.5 7.8 8 5.5 12 5.5 C16 5.5 19.5 7.8 21.5 12 C19.5 16.2 16 18.5 12 18.5 C8 18.5 4.5 16.2 2.5 12 Z M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 Z M4 20 L20 4"
    })

    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true

    ShapeLoader {
        sourceComponent: Shape {
            width: 24
            height: 24
            scale: root.size / 24
            transformOrigin: Item.TopLeft
            visible: root.paths[root.name] !== undefined
            layer.enabled: true
            layer.samples: 4
            layer.smooth: true
            layer.textureSize: Qt.size(Math.ceil(root.size * 2), Math.ceil(root.size * 2))

            ShapePath {
                strokeColor: root.color
                strokeWidth: 2
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                joinStyle: ShapePath.RoundJoin
                PathSvg { path: root.paths[root.name] || "" }
            }
        }
    }
}
