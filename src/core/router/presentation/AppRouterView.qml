import QtQuick
import TarnekVpn

// What the router shows: the tab shell, or a page outside it, or the error page.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: placeholder

    // The screen of each built route; the others show the placeholder.
    Component {
        id: placeholder
        Loader {
            id: routed
            property var page: ({})
            sourceComponent: page && page.name === "servers" ? serversPage : placeholderPage
            onLoaded: item.page = Qt.binding(() => routed.page)
        }
    }
    Component {
        id: placeholderPage
        RoutePlaceholder {}
    }
    Component {
        id: serversPage
        ServerListScreen {
            viewModel: ServerListViewModel {}
            onNavigate: (location) => root.router.go(location)
        }
    }

    MainShell {
        anchors.fill: parent
        visible: root.router.shellVisible && !root.router.showsError
        router: root.router
        pageComponent: root.pageComponent
    }
    Loader {
        anchors.fill: parent
        active: !root.router.shellVisible && !root.router.showsError
        sourceComponent: root.pageComponent
        onLoaded: item.page = Qt.binding(() => root.router.page)
    }
    // Pages pushed over the shell.
    Loader {
        anchors.fill: parent
        active: root.router.overlayVisible
        sourceComponent: root.pageComponent
        onLoaded: item.page = Qt.binding(() => root.router.page)
    }
    RouterErrorPage {
        anchors.fill: parent
        visible: root.router.showsError
        location: root.router.errorLocation
        onHome: root.router.go("/")
    }
}
