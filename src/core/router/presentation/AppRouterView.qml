import QtQuick
import TarnekVpn

// What the router shows: the tab shell, or a page outside it, or the error page.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: placeholder

    Component {
        id: placeholder
        RoutedPage { router: root.router }
    }

    // The tabs exist only while a tab route is shown, so their data is fetched for the session
    // that shows them and dropped on leaving.
    Loader {
        anchors.fill: parent
        active: root.router.shellVisible
        visible: !root.router.showsError
        sourceComponent: MainShell {
            router: root.router
            pageComponent: root.pageComponent
        }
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
