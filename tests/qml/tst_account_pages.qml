import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 800

    component FakeAccount: QtObject {
        property string title: "Cuenta"
        property string retryLabel: "Reintentar"
        property string logoutLabel: "Cerrar sesión"
        property string avatarLetter: "A"
        property string email: "ana@example.com"
        property string roleText: "user"
        property string state: "subscription"
        property bool refreshing: false
        property var error: ({ code: "SUBSCRIPTION_LOAD_FAILED", message: "No pudimos cargar tu suscripción." })
        property string planTitle: "Plan <b>Recarga</b>"
        property bool active: true
        property string statusText: "Activo"
        property string statusColor: "#43A047"
        property var rows: [{ label: "Dispositivos", value: "3 máximo" }, { label: "Vence", value: "1 jul 2025" }]
        property string noSubscriptionTitle: "Sin suscripción activa"
        property string noSubscriptionText: "Activa un plan o canjea un voucher para conectarte."
        property string redeemLabel: "Canjear voucher"
        property string buyLabel: "Comprar GB en tarnekvpn.example"
        property var menu: [{ title: "Canjear voucher", icon: "card_giftcard", location: "/redeem" },
                            { title: "Uso de datos", icon: "data_usage", location: "/account/bandwidth" }]
        property int refreshes: 0
        property int pricing: 0
        signal navigationRequested(string location)
        function refresh() { refreshes++ }
        function pullToRefresh() { refreshes++ }
        function openPricing() { pricing++ }
        function logout() {}
    }
    component FakePlans: QtObject {
        property string title: "Planes"
        property string state: "list"
        property var error: ({})
        property var cards: [
            { id: "p12", name: "Recarga 12 GB", popular: false, priceText: "$4.99 /mes", lines: ["3 dispositivos"],
              selectLabel: "Seleccionar", accessibleName: "Recarga 12 GB" },
            { id: "p36", name: "Recarga 36 GB", popular: true, priceText: "$9.99 /mes", lines: ["5 dispositivos"],
              selectLabel: "Seleccionar", accessibleName: "Recarga 36 GB" }]
        property var selected: []
        function refresh() {}
        function select(id) { selected = selected.concat([id]) }
    }
    component FakeUsage: QtObject {
        property string title: "Uso de datos"
        property string state: "data"
        property var error: ({})
        property bool throttled: true
        property string throttleTitle: "Velocidad reducida"
        property string throttleText: "Tu velocidad se redujo a 2 Mbps. Mejora tu plan para navegación sin límites."
        property string upgradeLabel: "Mejorar"
        property bool noUsage: false
        property string noUsageText: ""
        property real dialFraction: 1
        property string dialText: "100%"
        property string dialCaption: "usado"
        property string dialColor: "#E53935"
        property bool dialLimited: true
        property string meterText: "15.5 GB de 12 GB"
        property bool willHitCap: true
        property string projectionText: "Proyección: superarás el límite este mes"
        property var rows: [{ label: "Período", value: "2025-06" }]
        signal pushRequested(string location)
        function refresh() {}
        function upgrade() { pushRequested("/redeem") }
    }

    Component {
        id: accountComponent
        SubscriptionScreen {
            anchors.fill: parent
            viewModel: FakeAccount {}
            property var pushed: []
            onPush: (location) => pushed = pushed.concat([location])
        }
    }
    Component { id: plansComponent; PlansScreen { anchors.fill: parent; viewModel: FakePlans {} } }
    Component {
        id: redeemComponent
        RedeemScreen {
            anchors.fill: parent
            viewModel: RedeemViewModel { code: "qarlo-1 x" }
        }
    }
    Component {
        id: usageComponent
        BandwidthScreen {
            anchors.fill: parent
            viewModel: FakeUsage {}
            property var pushed: []
            onPush: (location) => pushed = pushed.concat([location])
        }
    }

    TestCase {
        name: "AccountPages"
        when: windowShown

        function open(component) {
            const screen = createTemporaryObject(component, root)
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function test_account_page_states_and_entries() {
            const screen = open(accountComponent)
            verify(findChild(screen, "subscriptionCard").visible)
            verify(!findChild(screen, "noSubscriptionCard").visible)
            compare(findChild(screen, "planTitle").textFormat, Text.PlainText)
            compare(findChild(screen, "statusPill").text, "Activo")
            mouseClick(findChild(screen, "menu_/account/bandwidth"))
            compare(screen.pushed, ["/account/bandwidth"])
            mouseClick(findChild(screen, "accountRefresh"))
            compare(screen.viewModel.refreshes, 1)
            screen.viewModel.state = "none"
            waitForRendering(screen)
            verify(findChild(screen, "noSubscriptionCard").visible)
            mouseClick(findChild(screen, "noSubscriptionRedeem"))
            compare(screen.pushed, ["/account/bandwidth", "/redeem"])
            mouseClick(findChild(screen, "buyAtSite"))
            compare(screen.viewModel.pricing, 1)
            screen.viewModel.state = "error"
            waitForRendering(screen)
            verify(findChild(screen, "accountError").visible)
        }

        function test_plans_select() {
            const screen = open(plansComponent)
            const buttons = []
            const walk = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    if (item.children[i].objectName === "planSelect") buttons.push(item.children[i])
                    walk(item.children[i])
                }
            }
            walk(screen)
            compare(buttons.length, 2)
            compare(buttons[1].kind, "filled")
            compare(buttons[0].kind, "outlined")
            mouseClick(buttons[1])
            compare(screen.viewModel.selected, ["p36"])
        }

        function test_redeem_form_formats_and_validates() {
            const screen = open(redeemComponent)
            const field = findChild(screen, "voucherField")
            compare(field.text, "QARLO-1 X")  // the route's code, upper-cased, not filtered
            field.forceActiveFocus()
            field.selectAll()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Minus)
            keyClick(Qt.Key_1)
            keyClick(Qt.Key_Space)
            keyClick(Qt.Key_C)
            compare(field.text, "AB-1C")
            keyClick(Qt.Key_Return)  // Enter does not submit
            compare(findChild(screen, "voucherFieldError").visible, false)
            mouseClick(findChild(screen, "voucherSubmit"))
            compare(findChild(screen, "voucherFieldError").text, screen.viewModel.fieldError)
            verify(findChild(screen, "voucherFieldError").text !== "")
            verify(findChild(screen, "redeemForm").visible)
        }

        function test_usage_page_throttled() {
            const screen = open(usageComponent)
            verify(findChild(screen, "throttleBanner").visible)
            verify(!findChild(screen, "noUsageBanner").visible)
            compare(findChild(screen, "dialText").text, "100%")
            verify(findChild(screen, "projectionPill").visible)
            mouseClick(findChild(screen, "throttleUpgrade"))
            compare(screen.pushed, ["/redeem"])
        }
    }
}
