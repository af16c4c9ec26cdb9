import QtQuick
import TarnekVpn

WelcomeScreen {
    required property RoutedPage routed
    router: routed.router
    vm: WelcomeViewModel {}
}
