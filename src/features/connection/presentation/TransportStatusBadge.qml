import QtQuick
import TarnekVpn
import QtQuick.Layouts
import QtQuick.Controls.Material

// The active transport's short name as a chip, with its health while the monitor runs.
Item {
    id: root
    required property QtObject viewModel
    visible: viewModel.badgeVisible
    implicitWidth: visible ? chip.implicitWidth : 0
    implicitHeight: visible ? chip.implicitHeight : 0
    Accessible.role: Accessible.StaticText
    Accessible.name: viewModel.badgeFullName

    readonly property color tint: viewModel.badgeColor !== "" ? viewModel.badgeColor : Theme.accent
    WindowExposure { id: exposure; item: root }

    Rectangle {
        id: chip
        implicitWidth: row.implicitWidth + 20
        implicitHeight: 26
        radius: 13
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.12)
        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Text {
                text: root.viewModel.badgeShortName
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: Theme.labelMedium.pixelSize
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: root.tint
            }
            Rectangle {
                objectName: "healthDot"
                visible: root.viewModel.healthDotVisible
                width: 7
                height: 7
                radius: 3.5
                color: root.viewModel.healthDotColor
                SequentialAnimation on opacity {
                    running: root.viewModel.healthDotVisible && root.visible && exposure.exposed
                    loops: Animation.Infinite
                    NumberAnimation { from: 1.0; to: 0.4; duration: 2000; easing.type: Easing.InOutQuad }
                    NumberAnimation { from: 0.4; to: 1.0; duration: 2000; easing.type: Easing.InOutQuad }
                }
            }
        }
        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered
        ToolTip.text: root.viewModel.badgeFullName
    }
}
