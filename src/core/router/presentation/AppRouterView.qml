import QtQuick
import TarnekVpn

// What the router shows: the tab shell, or a page outside it, or the error page.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: placeholder

    Component {
        id: placeholder
        Loader {
            property var page: ({})
            sourceComponent: page && page.name === "home" ? connectScreen : routePlaceholder
            onLoaded: item.page = Qt.binding(() => page)
        }
    }
    Component { id: routePlaceholder; RoutePlaceholder {} }
    Component { id: connectScreen; ConnectScreen { onNavigate: (path) => root.router.go(path) } }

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
