import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The language card: an expandable tile with the current language, then the two options.
AppCard {
    id: card
    required property QtObject vm
    property bool expanded: false
    objectName: "languageSelector"
    padding: 4

    ColumnLayout {
        width: parent.width
        spacing: 0
        SettingsTile {
            objectName: "languageTile"
            iconName: "language"
            iconColor: Theme.accent
            title: card.vm.texts.language
            subtitle: card.vm.languageName
            trailing: "chevron"
            Accessible.role: Accessible.Button
            onClicked: card.expanded = !card.expanded
        }
        Repeater {
            model: card.expanded ? [{ code: "es", name: "Español" }, { code: "en", name: "English" }] : []
            RadioButton {
                required property var modelData
                objectName: "language_" + modelData.code
                Layout.fillWidth: true
                Layout.leftMargin: 40
                text: modelData.name
                Accessible.name: modelData.name
                checked: card.vm.selectedLanguage === modelData.code
                onClicked: {
                    checked = Qt.binding(() => card.vm.selectedLanguage === modelData.code)
                    card.vm.chooseLanguage(modelData.code)
                }
            }
        }
    }
}
