import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 760

    component FakeServerModel: QtObject {
            property string title: "Servidores"
            property string refreshLabel: "Actualizar"
            property string state: "list"
            property var error: ({})
            property string emptyTitle: "No hay servidores disponibles"
            property string emptyMessage: "Toca actualizar"
            property bool bannerVisible: true
            property string bannerText: "Mostrando solo 🇪🇺 Europa"
            property string showAllLabel: "Ver todas"
            property var groups: [
                { country: "Alemania", cards: [
                    { id: "de1", city: "Berlín", flag: "🇩🇪", premium: true, latencyText: "42 ms", online: true,
                      statusText: "En línea", statusColor: "#43A047", loadText: "55%", loadColor: "#FFB300",
                      accessibleName: "Berlín. En línea" },
                    { id: "de2", city: "<b>Bonn</b>", flag: "🇩🇪", premium: false, latencyText: "", online: false,
                      statusText: "Desconectado", statusColor: "#9E9E9E", loadText: "", loadColor: "#43A047",
                      accessibleName: "Bonn. Desconectado" } ] },
                { country: "España", cards: [
                    { id: "es1", city: "Madrid", flag: "🇪🇸", premium: false, latencyText: "", online: true,
                      statusText: "En línea", statusColor: "#43A047", loadText: "12%", loadColor: "#43A047",
                      accessibleName: "Madrid. En línea" } ] }
            ]
            property var selected: []
            property int refreshes: 0
            property int showAlls: 0
            signal navigationRequested(string location)
            function refresh() { refreshes++ }
            function showAll() { showAlls++; bannerVisible = false }
            function select(id) { selected = selected.concat([id]); navigationRequested("/") }
    }
    Component {
        id: screenComponent
        ServerListScreen {
            anchors.fill: parent
            viewModel: FakeServerModel {}
            property var went: []
            onNavigate: (location) => went = went.concat([location])
        }
    }

    function cardsOf(screen) {
        const out = []
        const walk = (item) => {
            for (let i = 0; i < item.children.length; ++i) {
                const c = item.children[i]
                if (c.card !== undefined && c.chosen !== undefined) out.push(c)
                walk(c)
            }
        }
        walk(screen)
        return out
    }

    TestCase {
        name: "ServerList"
        when: windowShown

        function make(overrides) {
            const screen = createTemporaryObject(screenComponent, root)
            const o = overrides || {}
            for (const key in o) screen.viewModel[key] = o[key]
            waitForRendering(screen)
            return screen
        }

        function test_groups_cards_and_banner() {
            const screen = make()
            const headings = []
            const walk = (item) => {
                for (let i = 0; i < item.children.length; ++i) {
                    const c = item.children[i]
                    if (c.objectName === "countryHeading") headings.push(c.text)
                    walk(c)
                }
            }
            walk(screen)
            compare(headings, ["Alemania", "España"])
            verify(findChild(screen, "regionBanner").visible)
            const cards = cardsOf(screen)
            compare(cards.length, 3)
            compare(cards[0].Accessible.name, "Berlín. En línea")
            compare(cards[0].Accessible.role, Accessible.Button)
            verify(cards[0].enabled)
            verify(!cards[1].enabled)   // offline
            compare(findChild(cards[1], "city").textFormat, Text.PlainText)
            verify(!findChild(cards[1], "load").visible)
            verify(findChild(cards[0], "proChip").visible)
            verify(!findChild(cards[2], "proChip").visible)
        }

        function test_pressing_cards() {
            const screen = make()
            const cards = cardsOf(screen)
            mouseClick(cards[1])
            compare(screen.viewModel.selected, [])
            mouseClick(cards[0])
            compare(screen.viewModel.selected, ["de1"])
            compare(screen.went, ["/"])
        }

        function test_show_all_and_refresh() {
            const screen = make()
            mouseClick(findChild(screen, "showAllButton"))
            compare(screen.viewModel.showAlls, 1)
            mouseClick(findChild(screen, "refreshButton"))
            compare(screen.viewModel.refreshes, 1)
        }

        function test_states() {
            let screen = make({ state: "loading" })
            verify(findChild(screen, "loading").visible)
            verify(!findChild(screen, "serverList").visible)
            screen = make({ state: "empty" })
            verify(findChild(screen, "emptyView").visible)
            screen = make({ state: "error", error: { code: "NETWORK_ERROR", message: "x" } })
            const errorView = findChild(screen, "errorView")
            verify(errorView.visible)
            mouseClick(findChild(errorView, "retryButton"))
            compare(screen.viewModel.refreshes, 1)
        }
    }
}
