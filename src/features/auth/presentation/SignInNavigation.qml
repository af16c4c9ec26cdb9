import QtQuick
import TarnekVpn

// Carries out what a sign-in view model asks of its surroundings: navigation and snack bars.
QtObject {
    id: nav
    property QtObject vm
    property var router: null

    readonly property Connections connections: Connections {
        target: nav.vm
        ignoreUnknownSignals: true
        function onNavigateTo(location) { if (nav.router) nav.router.go(location) }
        function onPushTo(location) { if (nav.router) nav.router.push(location) }
        function onCloseScreen(fallback) { if (nav.router) nav.router.cerrarPantalla(fallback) }
        function onSnackBar(text, kind) { SnackBars.showMessage(text, kind) }
    }
}
