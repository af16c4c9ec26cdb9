import QtQuick
import TarnekVpn

LoginScreen {
    required property RoutedPage routed
    router: routed.router
    vm: LoginViewModel { redeem: routed.params.redeem || "" }
}
