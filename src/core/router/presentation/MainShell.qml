import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The tab shell: one page area per branch (each keeps its page while another tab shows) and
// the bottom navigation bar. Choosing the selected tab again returns its branch to its root.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: defaultPage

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
                model: root.router.branchPages.length
                delegate: Loader {
                    required property int index
                    sourceComponent: root.pageComponent
                    onLoaded: item.page = Qt.binding(() => root.router.branchPages[index])
                }
            }
        }
        bar: AppNavigationBar {
            objectName: "navigationBar"
            destinations: root.tabs
            currentIndex: root.router.currentBranch
            onSelected: (index) => root.router.irA(index)
        }
    }
}
