import QtQuick
import TarnekVpn

// What the router shows: the tab shell, the pages outside it or pushed over it, or the error
// page. Pages beneath the top one stay alive, hidden.
Item {
    id: root
    required property AppRouterModel router
    property Component pageComponent: placeholder
    // How much of the bottom edge the navigation bar takes: floating parts (snack bars) stand
    // above it.
    readonly property real bottomInset: shell.item && shell.visible ? shell.item.bottomInset : 0

    Component {
        id: placeholder
        RoutedPage { router: root.router }
    }

    // The tabs exist only while a tab route is shown, so their data is fetched for the session
    // that shows them and dropped on leaving. The shell and the error page are named by file:
    // compiled and created only when first shown.
    Loader {
        id: shell
        anchors.fill: parent
        active: root.router.shellVisible
        visible: !root.router.overlayVisible && !root.router.showsError
        Component.onCompleted: setSource("MainShell.qml", { router: root.router, pageComponent: root.pageComponent })
    }
    PageStack {
        anchors.fill: parent
        visible: !root.router.showsError
        pages: root.router.rootPages
        pageComponent: root.pageComponent
    }
    Loader {
        anchors.fill: parent
        active: root.router.showsError
        source: "RouterErrorPage.qml"
        onLoaded: {
            item.location = Qt.binding(() => root.router.errorLocation)
            item.home.connect(() => root.router.go("/"))
        }
    }
}
