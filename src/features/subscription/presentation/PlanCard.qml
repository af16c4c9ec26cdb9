import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// One plan: name (with the "Popular" badge), monthly price, the feature lines and Select.
Pane {
    id: root
    required property var card
    signal selected()

    padding: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: card.accessibleName
    background: Rectangle {
        radius: 16
        color: Theme.card
        border.width: root.card.popular ? 2 : (Theme.dark ? 0 : 1)
        border.color: root.card.popular ? "#1E88E5" : Qt.rgba(0, 0, 0, 0.06)
    }

    ColumnLayout {
        width: parent.width
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            PlainLabel {
                Layout.fillWidth: true
                text: root.card.name
                font: Theme.titleMedium
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
            Rectangle {
                visible: root.card.popular
                implicitWidth: badge.implicitWidth + 16
                implicitHeight: badge.implicitHeight + 6
                radius: height / 2
                color: "#1E88E5"
                Text {
                    id: badge
                    objectName: "popularBadge"
                    anchors.centerIn: parent
                    text: "Popular"
                    textFormat: Text.PlainText
                    color: "#FFFFFF"
                    font: Theme.labelMedium
                }
            }
        }
        PlainLabel { text: root.card.priceText; font: Theme.titleLarge; color: Theme.accent }
        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outline; opacity: 0.5 }
        Repeater {
            model: root.card.lines
            delegate: RowLayout {
                required property string modelData
                Layout.fillWidth: true
                spacing: 8
                AppIcon { name: "check"; color: "#43A047"; size: 18 }
                PlainLabel { Layout.fillWidth: true; text: parent.modelData }
            }
        }
        AppButton {
            objectName: "planSelect"
            Layout.fillWidth: true
            Layout.topMargin: 4
            kind: root.card.popular ? "filled" : "outlined"
            text: root.card.selectLabel
            Accessible.name: root.card.selectLabel + ": " + root.card.name
            onClicked: root.selected()
        }
    }
}
