import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The appearance card: an expandable tile with the current mode, then system, light and dark.
AppCard {
    id: card
    required property QtObject vm
    property bool expanded: false
    objectName: "appearanceSelector"
    padding: 4

    ColumnLayout {
        width: parent.width
        spacing: 0
        SettingsTile {
            objectName: "appearanceTile"
            iconName: "brightness"
            iconColor: Theme.accent
            title: card.vm.texts.appearance
            subtitle: card.vm.themeName
            trailing: "chevron"
            onClicked: card.expanded = !card.expanded
        }
        Repeater {
            model: card.expanded ? ["system", "light", "dark"] : []
            RadioButton {
                required property string modelData
                objectName: "theme_" + modelData
                Layout.fillWidth: true
                Layout.leftMargin: 40
                text: card.vm.texts[modelData]
                Accessible.name: text
                checked: card.vm.themeMode === modelData
                onClicked: {
                    checked = Qt.binding(() => card.vm.themeMode === modelData)
                    card.vm.chooseTheme(modelData)
                }
            }
        }
    }
}
