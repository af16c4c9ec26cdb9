import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import TarnekVpn

// The round connect button: gradient by status, pulse while connected, a turning ring while
// the tunnel is coming up. Ignores presses while disconnecting.
Item {
    id: root
    property string status: "disconnected"
    property bool autofocus: false
    signal pressed()

    readonly property alias model: look
    ConnectButtonModel { id: look; status: root.status }

    implicitWidth: 200
    implicitHeight: 200
    activeFocusOnTab: true
    Component.onCompleted: if (autofocus) forceActiveFocus()

    Accessible.role: Accessible.Button
    Accessible.name: look.label
    Accessible.description: look.hint
    Accessible.focusable: true
    Accessible.onPressAction: root.activate()

    function activate() {
        if (look.enabled)
            root.pressed()
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space) {
            root.activate()
            event.accepted = true
        }
    }

    // Animations run only while somebody can see them.
    WindowExposure { id: exposure; item: root }
    readonly property bool animating: exposure.exposed && root.visible

    // Indeterminate progress ring behind the button.
    ShapeLoader {
        anchors.centerIn: parent
        sourceComponent: Shape {
            id: ring
            objectName: "progressRing"
            width: 200
            height: 200
            visible: look.spinning
            opacity: 0.3
            layer.enabled: true
            layer.samples: 4
            ShapePath {
                strokeColor: look.firstColor
                strokeWidth: 3
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc { centerX: 100; centerY: 100; radiusX: 98.5; radiusY: 98.5; startAngle: -90; sweepAngle: 270 }
            }
            RotationAnimator on rotation {
                from: -360
                to: 0
                duration: 2000
                loops: Animation.Infinite
                running: look.spinning && root.animating
            }
        }
    }

    // The button as one cached picture: shadow, disc, icon and label are drawn into a texture
    // only when they change, and the pulse merely scales that texture (no per-frame shadow or
    // gradient work). The margin around the disc holds the shadow.
    Item {
        id: face
        objectName: "face"
        anchors.centerIn: parent
        width: 180 + 2 * 24
        height: width
        // The software renderer repaints only what changed and draws no shaders: no layer there.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software
        layer.smooth: true

        DropShadow {
            anchors.fill: disc
            source: disc
            cached: true
            radius: 16
            samples: 33
            verticalOffset: 4
            color: Qt.rgba(look.firstColor.r, look.firstColor.g, look.firstColor.b, 0.4)
        }
        Rectangle {
            id: disc
            objectName: "disc"
            anchors.centerIn: parent
            width: 180
            height: 180
            radius: width / 2
            gradient: Gradient {
                orientation: Gradient.Vertical
                GradientStop { position: 0; color: look.firstColor }
                GradientStop { position: 1; color: look.secondColor }
            }
            rotation: -45
            antialiasing: true
            border.width: root.activeFocus ? 4 : 0
            border.color: "white"
        }
        Item {
            anchors.centerIn: parent
            width: 180
            height: 180
            TapHandler {
                enabled: look.enabled
                onTapped: root.activate()
            }
        }
        Column {
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: look.icon
                size: 48
                color: "white"
            }
            Text {
                objectName: "label"
                anchors.horizontalCenter: parent.horizontalCenter
                text: look.label
                textFormat: Text.PlainText
                color: "white"
                font: Theme.titleMedium
            }
        }

        // The pulse, 1.0 → 1.03 → 1.0 over 4 s with an ease in-out curve, stepped 20 times a
        // second: a step moves the edge by under a pixel, and the idle window repaints a third
        // as often as an animation at the display's rate would make it.
        Timer {
            id: pulse
            property double startedAt: 0
            interval: 50
            repeat: true
            running: look.pulsing && root.animating
            onRunningChanged: {
                if (running) startedAt = Date.now()
                else face.scale = 1.0
            }
            onTriggered: {
                const t = ((Date.now() - startedAt) % 4000) / 2000
                const x = t <= 1 ? t : 2 - t
                const eased = x < 0.5 ? 2 * x * x : 1 - Math.pow(2 - 2 * x, 2) / 2
                face.scale = 1.0 + 0.03 * eased
            }
        }
    }
}
