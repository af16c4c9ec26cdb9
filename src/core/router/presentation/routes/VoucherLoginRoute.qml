import QtQuick
import TarnekVpn

VoucherLoginScreen {
    required property RoutedPage routed
    router: routed.router
    vm: VoucherLoginViewModel { initialCode: routed.params.code || "" }
}
