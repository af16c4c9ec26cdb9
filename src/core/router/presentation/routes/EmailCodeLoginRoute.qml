import QtQuick
import TarnekVpn

EmailCodeLoginScreen {
    required property RoutedPage routed
    router: routed.router
    vm: EmailCodeLoginViewModel {}
}
