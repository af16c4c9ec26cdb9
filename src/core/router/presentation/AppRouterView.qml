import QtQuick
import TarnekVpn

// What the router shows: the tab shell, the pages outside it or pushed over it, or the error
// page. Pages beneath the top one stay alive, hidden.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: placeholder

    Component {
        id: placeholder
        RoutedPage { router: root.router }
    }

    MainShell {
        anchors.fill: parent
        visible: root.router.shellVisible && !root.router.overlayVisible && !root.router.showsError
        router: root.router
        pageComponent: root.pageComponent
    }
    PageStack {
        anchors.fill: parent
        visible: !root.router.showsError
        pages: root.router.rootPages
        pageComponent: root.pageComponent
    }
    RouterErrorPage {
        anchors.fill: parent
        visible: root.router.showsError
        location: root.router.errorLocation
        onHome: root.router.go("/")
    }
}
