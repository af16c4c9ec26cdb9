import QtQuick
import TarnekVpn

PlansScreen {
    required property RoutedPage routed
    viewModel: PlansViewModel {}
    showBack: true
    onBack: routed.router.pop()
}
