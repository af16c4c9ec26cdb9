import QtQuick
import QtQuick.Layouts
import TarnekVpn

// The auto-connect switch over its stored flag.
AppCard {
    id: card
    required property QtObject vm
    padding: 4
    SettingsTile {
        objectName: "autoConnect"
        width: parent.width
        iconName: "wifi_lock"
        iconColor: Theme.accent
        title: card.vm.texts.autoConnect
        subtitle: card.vm.texts.autoConnectHint
        hasSwitch: true
        switchOn: card.vm.autoConnect
        onSwitched: (on) => card.vm.setAutoConnect(on)
    }
}
