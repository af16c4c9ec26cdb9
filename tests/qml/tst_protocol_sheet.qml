import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 760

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
            property var tiles: [
                { key: "wireguard", name: "WireGuard", description: "El más rápido (recomendado)", icon: "speed",
                  color: "#88171A", recommended: true, active: true, enabled: !busy,
                  accessibleName: "WireGuard. El más rápido (recomendado)" },
                { key: "amneziaWg", name: "AmneziaWG", description: "Ofuscado (evade DPI)", icon: "security",
                  color: "#6A1B9A", recommended: false, active: false, enabled: !busy,
                  accessibleName: "AmneziaWG. Ofuscado (evade DPI)" } ]
            property string notOfferedText: "Este servidor no ofrece TLS Tunnel / Xray. Puede que otro país sí."
            property string pinLabel: "Fijar este protocolo"
            property string pinSubtitle: "No cambiar automáticamente"
            property bool pin: false
            property bool shown: false
            property var chosen: []
            property var pins: []
            signal closeRequested()
            function open() { shown = true }
            function dismissed() { shown = false }
            function select(key) { chosen = chosen.concat([key]); busy = true }
            function setPin(value) { pins = pins.concat([value]); pin = value }
    }
    Component {
        id: badgeComponent
        ProtocolBadge { viewModel: FakeProtocolModel {} }
    }
    Component {
        id: sheetComponent
        ProtocolSelectorSheet { viewModel: FakeProtocolModel {} }
    }

    function find(item, name, out) {
        for (let i = 0; i < item.children.length; ++i) {
            const c = item.children[i]
            if (c.Accessible.name === name) out.push(c)
            find(c, name, out)
        }
        return out
    }

    TestCase {
        name: "ProtocolSheet"
        when: windowShown

        function test_badge_opens_only_with_a_choice() {
            const badge = createTemporaryObject(badgeComponent, root)
            const vm = badge.viewModel
            let opened = 0
            badge.openSheet.connect(() => opened++)
            compare(badge.Accessible.role, Accessible.Button)
            compare(badge.Accessible.name, "Protocolo de conexión: WireGuard")
            verify(findChild(badge, "expandIcon").visible)
            mouseClick(badge)
            compare(opened, 1)
            vm.badgeOpensSheet = false
            vm.badgePinned = true
            compare(badge.Accessible.role, Accessible.StaticText)
            verify(!findChild(badge, "expandIcon").visible)
            verify(findChild(badge, "pinIcon").visible)
            mouseClick(badge)
            compare(opened, 1)
        }

        function test_sheet_tiles_pin_and_busy() {
            const sheet = createTemporaryObject(sheetComponent, root)
            const vm = sheet.viewModel
            sheet.open()
            tryCompare(sheet, "opened", true)
            verify(vm.shown)
            const content = sheet.contentItem
            const tile = find(content, "AmneziaWG. Ofuscado (evade DPI)", [])[0]
            verify(tile)
            compare(tile.Accessible.role, Accessible.Button)
            verify(find(content, "WireGuard. El más rápido (recomendado)", [])[0].Accessible.selected)
            const pinSwitch = find(content, "Fijar este protocolo", [])[0]
            mouseClick(pinSwitch)
            compare(vm.pins, [true])
            mouseClick(tile)
            compare(vm.chosen, ["amneziaWg"])
            // The tiles are rebuilt from the new list: find the pressed one again.
            verify(!find(content, "AmneziaWG. Ofuscado (evade DPI)", [])[0].enabled)
            verify(!pinSwitch.enabled)
            vm.closeRequested()
            tryCompare(sheet, "visible", false)
            verify(!vm.shown)
        }

        function test_pin_switch_ring_only_with_keyboard_focus() {
            const sheet = createTemporaryObject(sheetComponent, root)
            sheet.open()
            tryCompare(sheet, "opened", true)
            const pinSwitch = findChild(sheet.contentItem, "pinSwitch")
            const ring = findChild(pinSwitch, "focusRing")
            verify(ring)
            mouseClick(pinSwitch)
            verify(pinSwitch.activeFocus)
            verify(!ring.visible)
            find(sheet.contentItem, "AmneziaWG. Ofuscado (evade DPI)", [])[0].forceActiveFocus(Qt.TabFocusReason)
            verify(!ring.visible)
            pinSwitch.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            compare(ring.border.width, Theme.focusBorder)
            compare(ring.width, pinSwitch.width)
        }
    }
}
