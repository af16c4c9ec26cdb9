import QtQuick
import TarnekVpn

ManualPaymentScreen {
    required property RoutedPage routed
    viewModel: ManualPaymentViewModel {}
    onBack: routed.router.pop()
}
