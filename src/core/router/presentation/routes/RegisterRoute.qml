import QtQuick
import TarnekVpn

RegisterScreen {
    required property RoutedPage routed
    router: routed.router
    vm: RegisterViewModel { redeem: routed.params.redeem || "" }
}
