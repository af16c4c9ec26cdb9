import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 760

    Component {
        id: shellComponent
        Item {
            property alias router: model
            anchors.fill: parent
            AppRouterModel { id: model; status: "authenticated"; signedIn: true }
            AppRouterView { anchors.fill: parent; router: model }
        }
    }
    Component {
        id: hostComponent
        SnackBarHost {}
    }

    TestCase {
        name: "Shell"
        when: windowShown

        function init() { L10n.language = "es" }

        function labels(shell) {
            return shell.router.destinations.map(d => L10n.t(d.labelEn, d.labelEs))
        }

        function test_management_tab_follows_role() {
            const shell = createTemporaryObject(shellComponent, root)
            compare(labels(shell), ["VPN", "Servidores", "Cuenta", "Ajustes"])
            shell.router.role = "seller"
            compare(labels(shell)[4], "Clientes")
            L10n.language = "en"
            compare(labels(shell)[4], "Clients")
            shell.router.role = " Admin "
            compare(labels(shell)[4], "Management")
            const bar = findChild(shell, "navigationBar")
            compare(bar.destinations[4].label, "Management")
        }

        function test_tab_reselect_returns_to_branch_root() {
            const shell = createTemporaryObject(shellComponent, root)
            shell.router.go("/account/devices")
            compare(shell.router.currentBranch, 2)
            const bar = findChild(shell, "navigationBar")
            bar.selected(0)
            compare(shell.router.location, "/")
            bar.selected(2)
            compare(shell.router.location, "/account/devices")
            bar.selected(2)
            compare(shell.router.location, "/account")
        }

        function test_placeholder_shows_route_name_and_error_page() {
            const shell = createTemporaryObject(shellComponent, root)
            shell.router.go("/redeem/AB?auto=1")
            compare(shell.router.page.name, "redeem-deep")
            compare(shell.router.page.params.autoRedeem, "true")
            verify(!findChild(shell, "routerErrorPage"), "made only when shown")
            shell.router.go("/nowhere")
            verify(shell.router.showsError)
            const error = findChild(shell, "routerErrorPage")
            verify(error && error.visible)
            compare(error.location, "/nowhere")
            shell.router.go("/elsewhere")
            compare(error.location, "/elsewhere")
            error.home()
            compare(shell.router.location, "/")
            verify(!shell.router.showsError)
            tryVerify(() => !findChild(shell, "routerErrorPage"))
        }

        function test_snack_bar_closes_after_four_seconds_and_is_replaced() {
            const host = createTemporaryObject(hostComponent, root)
            SnackBars.showMessage("uno", "error")
            verify(host.showing)
            wait(2000)
            SnackBars.showMessage("dos", "success")
            compare(SnackBars.text, "dos")
            wait(2500)
            verify(host.showing, "the second keeps its own 4 s")
            tryVerify(() => !host.showing, 2500)
        }
    }
}
