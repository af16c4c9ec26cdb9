import QtQuick
import TarnekVpn
import QtQuick.Layouts
import QtQuick.Controls.Material

// The offered transport chain by priority, with the active row's health.
AppCard {
    id: root
    required property QtObject viewModel
    property bool expanded: false
    visible: viewModel.chainVisible
    padding: 0

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 0
        ItemDelegate {
            Layout.fillWidth: true
            Accessible.name: root.viewModel.chainTitle
            onClicked: root.expanded = !root.expanded
            contentItem: RowLayout {
                spacing: 12
                AppIcon { name: "refresh"; color: Theme.accent }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text { text: root.viewModel.chainTitle; textFormat: Text.PlainText; font: Theme.titleSmall; color: Theme.textPrimary }
                    Text {
                        visible: text !== ""
                        text: root.viewModel.chainSubtitle
                        textFormat: Text.PlainText
                        font: Theme.bodySmall
                        color: Theme.mutedGrey
                    }
                }
                AppIcon { name: "expand_more"; rotation: root.expanded ? 180 : 0; color: Theme.textSecondary }
            }
        }
        Repeater {
            model: root.expanded ? root.viewModel.rows : []
            delegate: Rectangle {
                id: rowItem
                required property var modelData
                readonly property color tint: modelData.color
                Layout.fillWidth: true
                implicitHeight: line.implicitHeight + 16
                color: modelData.active ? Qt.rgba(tint.r, tint.g, tint.b, 0.08) : "transparent"
                Behavior on color { ColorAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                Rectangle {
                    width: rowItem.modelData.active ? 3 : 0
                    height: parent.height
                    color: rowItem.tint
                    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.InOutQuad } }
                }
                RowLayout {
                    id: line
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 12
                    Rectangle {
                        width: 30; height: 30; radius: 15
                        color: rowItem.modelData.active ? rowItem.tint : Qt.rgba(rowItem.tint.r, rowItem.tint.g, rowItem.tint.b, 0.15)
                        Text {
                            anchors.centerIn: parent
                            text: rowItem.modelData.priorityText
                            textFormat: Text.PlainText
                            font: Theme.labelMedium
                            color: rowItem.modelData.active ? "white" : rowItem.tint
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text {
                            text: rowItem.modelData.fullName
                            textFormat: Text.PlainText
                            font.family: Theme.fontFamily
                            font.pixelSize: Theme.bodyMedium.pixelSize
                            font.weight: rowItem.modelData.active ? Font.Bold : Font.Normal
                            color: rowItem.modelData.active ? rowItem.tint : Theme.textPrimary
                        }
                        PlainLabel { text: rowItem.modelData.detail; font: Theme.bodySmall; color: Theme.mutedGrey }
                    }
                    BusyIndicator {
                        visible: rowItem.modelData.health === "waiting"
                        running: visible
                        implicitWidth: 20
                        implicitHeight: 20
                    }
                    Text {
                        visible: rowItem.modelData.latencyVisible
                        text: rowItem.modelData.latencyText
                        textFormat: Text.PlainText
                        font: Theme.labelMedium
                        color: rowItem.modelData.latencyColor
                    }
                    Text {
                        visible: rowItem.modelData.lossVisible
                        text: "⚠ " + rowItem.modelData.lossText
                        textFormat: Text.PlainText
                        font: Theme.labelMedium
                        color: "#FB8C00"
                    }
                }
            }
        }
    }
}
