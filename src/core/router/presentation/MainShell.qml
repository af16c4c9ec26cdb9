import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The tab shell: one page stack per branch (each keeps its pages while another tab shows) and
// the bottom navigation bar. Choosing the selected tab again returns its branch to its root.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: defaultPage
    // On a wide television screen the tabs sit in a side rail instead of the bottom bar.
    readonly property bool carril: TvLayout.dosColumnas(width)
    // The bar's height at the bottom edge.
    readonly property real bottomInset: carril ? 0 : navigationBar.height

    readonly property var tabs: router.destinations.map(d => ({
        icon: d.icon, selectedIcon: d.selectedIcon, label: L10n.t(d.labelEn, d.labelEs)
    }))

    Component {
        id: defaultPage
        RoutePlaceholder {}
    }

    FocoEntreCuerpoYBarra {
        anchors.fill: parent
        currentIndex: root.router.currentBranch
        side: root.carril ? "izquierda" : "abajo"
        bodyFocus: () => ramas.children.find(c => c.current === true) || null
        body: StackLayout {
            id: ramas
            currentIndex: root.router.currentBranch
            Repeater {
                model: root.router.branchCount
                // A branch's pages are built when the tab first shows, then kept.
                delegate: Loader {
                    id: branch
                    required property int index
                    readonly property bool current: index === root.router.currentBranch
                    onCurrentChanged: if (current) active = true
                    active: false
                    Component.onCompleted: if (current) active = true
                    sourceComponent: PageStack {
                        pages: root.router.branchStack(branch.index)
                        pageComponent: root.pageComponent
                    }
                }
            }
        }
        bar: root.carril && rail.item ? rail.item : navigationBar
    }
    AppNavigationBar {
        id: navigationBar
        objectName: "navigationBar"
        visible: !root.carril
        destinations: root.tabs
        currentIndex: root.router.currentBranch
        onSelected: (index) => root.router.irA(index)
    }
    Loader {
        id: rail
        active: TvLayout.esTele
        sourceComponent: CarrilDeTele {
            objectName: "carrilDeTele"
            destinations: root.tabs
            selectedIndex: root.router.currentBranch
            visible: root.carril
            onSelect: (index) => root.router.irA(index)
        }
    }
}
