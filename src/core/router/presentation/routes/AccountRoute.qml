import QtQuick
import TarnekVpn

SubscriptionScreen {
    required property RoutedPage routed
    viewModel: SubscriptionViewModel {}
    onNavigate: (location) => routed.router.go(location)
    onPush: (location) => routed.router.push(location)
}
