import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 800

    component FakeDevices: QtObject {
        property string title: "Dispositivos"
        property string backLabel: "Atrás"
        property string state: "list"
        property var error: ({ code: "FORBIDDEN", message: "Acceso denegado." })
        property bool refreshing: false
        property string emptyTitle: "No hay dispositivos registrados"
        property string emptyText: "Conéctate desde este u otro dispositivo y aparecerá aquí."
        property string deleteLabel: "Eliminar dispositivo"
        property var devices: [
            { id: "pc", name: "PC <b>de casa</b>", platformName: "Windows", icon: "laptop_windows", connected: true,
              serverLine: "Conectado a Madrid 1", statusText: "Conectado a Madrid 1", accessibleName: "PC, Windows" },
            { id: "bare", name: "Sin servidor", platformName: "Linux", icon: "desktop_windows", connected: true,
              serverLine: "", statusText: "Conectado", accessibleName: "Sin servidor, Linux" },
            { id: "phone", name: "Teléfono", platformName: "Android", icon: "phone_android", connected: false,
              serverLine: "", statusText: "Desconectado", accessibleName: "Teléfono, Android" }]
        property var removal: ({ title: "Eliminar dispositivo", text: "¿Eliminar \"Teléfono\"? Si está conectado, se desconectará.",
                                 cancelLabel: "Cancelar", confirmLabel: "Eliminar" })
        property var asked: []
        property var answers: []
        property int refreshes: 0
        function refresh() { refreshes++ }
        function pullToRefresh() { refreshes++ }
        function askRemoval(id) { asked = asked.concat([id]) }
        function answerRemoval(yes) { answers = answers.concat([yes]) }
    }

    Component {
        id: devicesComponent
        DevicesScreen { anchors.fill: parent; viewModel: FakeDevices {} }
    }

    TestCase {
        name: "DevicesPage"
        when: windowShown

        function open() {
            const screen = createTemporaryObject(devicesComponent, root)
            verify(screen)
            waitForRendering(screen)
            return screen
        }
        function cardOf(screen, index) {
            const list = findChild(screen, "devicesList")
            list.positionViewAtIndex(index, ListView.Contain)
            return list.itemAtIndex(index)
        }

        function test_cards() {
            const screen = open()
            const pc = cardOf(screen, 0)
            compare(findChild(pc, "deviceName").text, "PC <b>de casa</b>")
            compare(findChild(pc, "deviceName").textFormat, Text.PlainText)
            verify(findChild(pc, "deviceServer").visible)
            compare(findChild(pc, "deviceDot").color, Qt.color("#43A047"))
            const bare = cardOf(screen, 1)
            verify(findChild(bare, "deviceServer").visible, "a connected card keeps three lines")
            compare(bare.height, pc.height)
            const phone = cardOf(screen, 2)
            verify(!findChild(phone, "deviceServer").visible)
            verify(phone.height < pc.height)
            compare(findChild(phone, "deviceDot").color, Qt.color("#9E9E9E"))
            compare(findChild(phone, "deviceDelete").Accessible.name, "Eliminar dispositivo: Teléfono")
        }

        function test_removal_dialog_answers() {
            const screen = open()
            const dialog = findChild(screen, "removeDeviceDialog")
            mouseClick(findChild(cardOf(screen, 2), "deviceDelete"))
            tryCompare(dialog, "opened", true)
            compare(screen.viewModel.asked, ["phone"])
            compare(findChild(dialog, "removeDeviceText").text, "¿Eliminar \"Teléfono\"? Si está conectado, se desconectará.")
            mouseClick(findChild(dialog, "removeDeviceCancel"))
            tryCompare(dialog, "visible", false)
            compare(screen.viewModel.answers, [false])

            dialog.open()
            tryCompare(dialog, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(dialog, "visible", false)
            compare(screen.viewModel.answers, [false, false])

            dialog.open()
            tryCompare(dialog, "opened", true)
            mouseClick(findChild(dialog, "removeDeviceConfirm"))
            tryCompare(dialog, "visible", false)
            compare(screen.viewModel.answers, [false, false, true])
        }

        function test_states() {
            const screen = open()
            screen.viewModel.state = "empty"
            verify(findChild(screen, "devicesEmpty").visible)
            verify(!findChild(screen, "devicesList").visible)
            screen.viewModel.state = "error"
            verify(findChild(screen, "devicesError").visible)
            mouseClick(findChild(findChild(screen, "devicesError"), "retryButton"))
            compare(screen.viewModel.refreshes, 1)
            screen.viewModel.state = "loading"
            verify(findChild(screen, "devicesLoading").visible)
        }
    }
}
