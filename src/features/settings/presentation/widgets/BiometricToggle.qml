import QtQuick
import QtQuick.Layouts
import TarnekVpn

// The biometric-unlock switch under its "Security" heading; nothing at all while its answers
// load or when the machine cannot verify the user.
ColumnLayout {
    id: root
    property QtObject vm: BiometricToggleViewModel {}
    objectName: "biometricToggle"
    visible: vm.shown
    spacing: 8

    SettingsSectionTitle { Layout.topMargin: 8; text: root.vm.texts.heading }
    AppCard {
        Layout.fillWidth: true
        padding: 4
        SettingsTile {
            objectName: "biometricUnlock"
            width: parent.width
            iconName: "fingerprint"
            iconColor: Theme.accent
            title: root.vm.texts.title
            subtitle: root.vm.texts.subtitle
            hasSwitch: true
            switchOn: root.vm.enabled
            switchEnabled: !root.vm.busy
            onSwitched: (on) => root.vm.change(on)
        }
    }
}
