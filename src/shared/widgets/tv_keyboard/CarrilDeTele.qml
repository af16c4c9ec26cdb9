import QtQuick
import QtQuick.Layouts
import TarnekVpn

// The television side rail: the name on top, one entry per destination ({icon, selectedIcon,
// label}), then the version at the bottom. Activating an entry emits `select(index)`.
Rectangle {
    id: root
    property var destinations: []
    property int selectedIndex: 0
    signal select(int index)

    implicitWidth: 200
    width: 200
    color: Theme.dark ? "#1E1E1E" : "#FFFFFF"
    Accessible.role: Accessible.PageTabList
    Accessible.name: L10n.t("Tabs", "Pestañas")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8
        Text {
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            text: "TarnekVPN"
            textFormat: Text.PlainText
            font.family: Theme.fontFamily
            font.pixelSize: Theme.titleLarge.pixelSize
            font.weight: Font.Bold
            color: "#1A73E8"
            elide: Text.ElideRight
        }
        Repeater {
            model: root.destinations.length
            delegate: Destino {
                required property int index
                objectName: "destino" + index
                Layout.fillWidth: true
                destino: root.destinations[index] || ({})
                selected: index === root.selectedIndex
                onTapped: root.select(index)
            }
        }
        Item { Layout.fillHeight: true }
        AppVersionLabel {
            Layout.alignment: Qt.AlignHCenter
            prefix: "v"
        }
    }

    component Destino: FocoVisible {
        id: entry
        property var destino
        property bool selected: false
        radius: 12
        implicitHeight: 56
        Accessible.role: Accessible.PageTab
        Accessible.name: destino.label || ""
        Accessible.selected: selected
        background: Rectangle {
            radius: 12
            color: entry.selected ? Qt.rgba(0x1A / 255, 0x73 / 255, 0xE8 / 255, 0.18) : "transparent"
        }
        contentItem: RowLayout {
            spacing: 12
            AppIcon {
                Layout.leftMargin: 12
                name: entry.selected ? (entry.destino.selectedIcon || "") : (entry.destino.icon || "")
                size: 28
                color: entry.selected ? "#1A73E8" : Theme.textPrimary
            }
            Text {
                Layout.fillWidth: true
                Layout.rightMargin: 12
                text: entry.destino.label || ""
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: entry.selected ? Font.Bold : Font.Medium
                color: entry.selected ? "#1A73E8" : Theme.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
}
