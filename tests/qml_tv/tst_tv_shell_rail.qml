import QtQuick
import QtTest
import TarnekVpn

// The tab shell on television: a wide window puts the tabs in the side rail, a narrow one keeps
// the bottom bar; a click on a rail entry switches the tab.
Item {
    id: root
    width: 1280
    height: 720

    Component {
        id: shellComponent
        Item {
            property alias router: model
            property alias shell: mainShell
            height: root.height
            AppRouterModel { id: model; status: "authenticated"; signedIn: true; role: "user" }
            MainShell { id: mainShell; anchors.fill: parent; router: model }
        }
    }

    TestCase {
        name: "TvShellRail"
        when: windowShown

        // The page the current branch shows (its route name sits inside it).
        function currentPage(shell) {
            const name = findChild(shell, "routeName")
            return name ? name.parent.parent : null
        }

        function test_railOrBarByWidth_data() {
            return [
                { tag: "wide", width: 1280, rail: true },
                { tag: "at the threshold", width: 800, rail: true },
                { tag: "just below", width: 799, rail: false },
            ]
        }
        function test_railOrBarByWidth(data) {
            const host = createTemporaryObject(shellComponent, root, { width: data.width })
            const shell = host.shell
            const rail = findChild(shell, "carrilDeTele")
            const bar = findChild(shell, "navigationBar")
            verify(rail)
            compare(shell.carril, data.rail)
            compare(rail.visible, data.rail)
            compare(bar.visible, !data.rail)
            const page = currentPage(shell)
            verify(page)
            const at = page.mapToItem(shell, 0, 0)
            if (data.rail) {
                compare(shell.bottomInset, 0)
                const railAt = rail.mapToItem(shell, 0, 0)
                compare(railAt.x, 0)
                compare(railAt.y, 0)
                compare(rail.height, shell.height)
                compare(at.x, rail.width)
                compare(page.width, shell.width - rail.width)
                compare(page.height, shell.height)
            } else {
                compare(shell.bottomInset, bar.height)
                verify(bar.height > 0)
                compare(at.x, 0)
                compare(page.width, shell.width)
                compare(page.height, shell.height - bar.height)
            }
        }

        function test_clickOnARailEntrySwitchesTheTab() {
            const host = createTemporaryObject(shellComponent, root, { width: 1280 })
            const rail = findChild(host.shell, "carrilDeTele")
            compare(host.router.currentBranch, 0)
            const entry = findChild(rail, "destino2")
            verify(entry)
            mouseClick(entry)
            compare(host.router.currentBranch, 2)
            compare(host.router.location, "/account")
            compare(rail.selectedIndex, 2)
            verify(entry.selected)
            verify(!findChild(rail, "destino0").selected)
            mouseClick(findChild(rail, "destino0"))
            compare(host.router.currentBranch, 0)
            compare(host.router.location, "/")
        }
    }
}
