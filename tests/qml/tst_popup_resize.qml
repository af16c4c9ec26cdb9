import QtQuick
import QtQuick.Window
import QtTest
import TarnekVpn

// Every popup and sheet is opened and closed, then the window goes through a series of sizes:
// nothing of a closed popup may take part in the layout any more.
Item {
    id: root
    width: 420
    height: 760

    // Like the real model: every change hands out new tile lists.
    component FakeProtocolModel: QtObject {
        property bool badgeVisible: true
        property string badgeName: "WireGuard"
        property string badgeColor: "#88171A"
        property string badgeIcon: "speed"
        property bool badgePinned: false
        property bool badgeOpensSheet: true
        property string badgeAccessibleName: "Protocolo de conexión: WireGuard"
        property string title: "Protocolo de conexión"
        property string subtitle: "WireGuard es el más rápido."
        property bool busy: false
        property int generation: 0
        readonly property var tiles: generation >= 0 ? [
            { key: "wireguard", name: "WireGuard", description: "El más rápido (recomendado)", icon: "speed",
              color: "#88171A", recommended: true, active: true, enabled: !busy, accessibleName: "WireGuard" },
            { key: "amneziaWg", name: "AmneziaWG", description: "Ofuscado (evade DPI)", icon: "security",
              color: "#6A1B9A", recommended: false, active: false, enabled: !busy, accessibleName: "AmneziaWG" } ] : []
        property string notOfferedText: generation % 2 ? "" : "Este servidor no ofrece TLS Tunnel / Xray."
        property string pinLabel: "Fijar este protocolo"
        property string pinSubtitle: "No cambiar automáticamente"
        property bool pin: false
        signal closeRequested()
        function open() { ++generation }
        function dismissed() { ++generation; busy = !busy }
        function select(key) {}
        function setPin(value) {}
    }
    component FakeLocationModel: QtObject {
        property string flag: "🇺🇸"
        property string title: "Estados Unidos"
        property string subtitle: "América · baja latencia"
        readonly property string accessibleName: title
        property bool pickerOpen: false
        onPickerOpenChanged: ++generation
        property int generation: 0
        readonly property var tiles: generation >= 0 ? [
            { key: "", flag: "🌐", title: "Automático", subtitle: "Más rápido", selected: generation % 2 === 0, accessibleName: "Automático" },
            { key: "us", flag: "🇺🇸", title: "Estados Unidos", subtitle: "América", selected: generation % 2 === 1, accessibleName: "Estados Unidos" } ] : []
        signal snackBar(string text, string kind)
        function select(key) {}
    }
    component FakeLoginModel: QtObject {
        property string twoFactorCode: ""
        property string twoFactorError: ""
        signal twoFactorClosing()
        function submitTwoFactor() {}
    }

    Component {
        id: protocolSheet
        ProtocolSelectorSheet { viewModel: FakeProtocolModel {} }
    }
    Component {
        id: plainSheet
        AppBottomSheet {
            title: "Hoja"
            body: Component {
                Column {
                    Repeater { model: 3; delegate: Text { text: "línea " + index } }
                }
            }
        }
    }
    Component {
        id: locationSelector
        LocationSelector { width: 380; viewModel: FakeLocationModel {} }
    }
    Component {
        id: twoFactor
        TwoFactorDialog { vm: FakeLoginModel {} }
    }
    Component {
        id: confirmLogout
        ConfirmLogoutDialog {}
    }
    TestCase {
        name: "PopupResize"
        when: windowShown

        readonly property var sizes: [[420, 520], [640, 480], [360, 900], [1024, 768], [420, 672], [420, 760]]

        function openAndClose(popup) {
            popup.open()
            tryVerify(() => popup.opened, 2000)
            popup.close()
            tryVerify(() => !popup.visible, 2000)
        }

        function resizeThrough() {
            const window = root.Window.window
            for (let round = 0; round < 2; ++round) {
                for (const s of sizes) {
                    window.width = s[0]
                    window.height = s[1]
                    // A frame lays the window out (polish) at its new size.
                    waitForRendering(root, 200)
                }
            }
            window.width = 420
            window.height = 760
        }

        function test_popups_closed_then_resized_data() {
            return [
                { tag: "protocol sheet", component: protocolSheet },
                { tag: "bottom sheet", component: plainSheet },
                { tag: "two-factor dialog", component: twoFactor },
                { tag: "sign-out dialog", component: confirmLogout }
            ]
        }

        function test_popups_closed_then_resized(data) {
            const popup = createTemporaryObject(data.component, root)
            verify(popup)
            for (let i = 0; i < 2; ++i) {
                openAndClose(popup)
                resizeThrough()
            }
            // Open again after the resizes: the popup still works and fits the window.
            popup.open()
            tryVerify(() => popup.opened, 2000)
            verify(popup.width <= root.Window.window.width)
            popup.close()
            tryVerify(() => !popup.visible, 2000)
        }

        function test_region_picker_closed_then_resized() {
            const selector = createTemporaryObject(locationSelector, root)
            const picker = findChild(selector, "regionPicker")
            verify(picker)
            for (let i = 0; i < 2; ++i) {
                mouseClick(selector)
                tryVerify(() => picker.opened, 2000)
                picker.close()
                tryVerify(() => !picker.visible, 2000)
                resizeThrough()
            }
        }
    }
}
