import QtQuick
import TarnekVpn

ForgotPasswordScreen {
    required property RoutedPage routed
    router: routed.router
    vm: ForgotPasswordViewModel {}
}
