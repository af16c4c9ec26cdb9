import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The tab shell: one page stack per branch (each keeps its pages while another tab shows) and
// the bottom navigation bar. Choosing the selected tab again returns its branch to its root.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: defaultPage
    // The bar's height at the bottom edge.
    readonly property real bottomInset: navigationBar.height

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
        body: StackLayout {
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
        bar: AppNavigationBar {
            id: navigationBar
            objectName: "navigationBar"
            destinations: root.tabs
            currentIndex: root.router.currentBranch
            onSelected: (index) => root.router.irA(index)
        }
    }
}
