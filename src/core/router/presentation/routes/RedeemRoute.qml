import QtQuick
import TarnekVpn

RedeemScreen {
    required property RoutedPage routed
    viewModel: RedeemViewModel { code: routed.params.code || ""; autoRedeem: routed.params.autoRedeem === "true" }
    onNavigate: (location) => routed.router.go(location)
    onPush: (location) => routed.router.push(location)
    onClose: routed.router.cerrarPantalla("/")
}
