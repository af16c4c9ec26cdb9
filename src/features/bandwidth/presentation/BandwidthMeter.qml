import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Controls.Material
import TarnekVpn

// The dial of the period's usage, the used amount and the projection pill.
AppCard {
    id: root
    required property QtObject viewModel

    ColumnLayout {
        width: parent.width
        spacing: 12
        Dial {
            Layout.alignment: Qt.AlignHCenter
            fraction: root.viewModel.dialFraction
            colour: root.viewModel.dialColor
            centre: root.viewModel.dialText
            caption: root.viewModel.dialCaption
            limited: root.viewModel.dialLimited
        }
        PlainLabel {
            objectName: "meterText"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.viewModel.meterText
            font: Theme.bodyLarge
        }
        Rectangle {
            visible: root.viewModel.willHitCap
            Layout.alignment: Qt.AlignHCenter
            Layout.maximumWidth: parent.width
            implicitWidth: projection.implicitWidth + 24
            implicitHeight: projection.implicitHeight + 10
            radius: height / 2
            color: Qt.rgba(1.0, 0.6, 0.0, 0.16)
            PlainLabel {
                id: projection
                objectName: "projectionPill"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, root.width - 72)
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.projectionText
                color: "#EF6C00"
                font: Theme.labelMedium
            }
        }
    }

    // A 160 by 160 ring 12 wide, filled to `fraction` in `colour`, text in the centre.
    component Dial: Item {
        id: dial
        property real fraction
        property color colour
        property string centre
        property string caption
        property bool limited
        implicitWidth: 160
        implicitHeight: 160
        Accessible.role: Accessible.ProgressBar
        Accessible.name: centre + " " + caption

        ShapeLoader {
            anchors.fill: parent
            sourceComponent: Shape {
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeColor: Theme.dark ? "#424242" : "#E0E0E0"
                    strokeWidth: 12
                    fillColor: "transparent"
                    PathAngleArc { centerX: 80; centerY: 80; radiusX: 74; radiusY: 74; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: dial.limited && dial.fraction > 0 ? dial.colour : "transparent"
                    strokeWidth: 12
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc { centerX: 80; centerY: 80; radiusX: 74; radiusY: 74; startAngle: -90; sweepAngle: 360 * dial.fraction }
                }
            }
        }
        Column {
            anchors.centerIn: parent
            Text {
                objectName: "dialText"
                anchors.horizontalCenter: parent.horizontalCenter
                text: dial.centre
                textFormat: Text.PlainText
                color: dial.limited ? dial.colour : Theme.mutedGrey
                font.family: Theme.fontFamily
                font.pixelSize: 34
                font.weight: Font.Bold
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: dial.caption
                textFormat: Text.PlainText
                color: Theme.textSecondary
                font: Theme.bodySmall
            }
        }
    }
}
