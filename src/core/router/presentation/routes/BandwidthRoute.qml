import QtQuick
import TarnekVpn

BandwidthScreen {
    required property RoutedPage routed
    viewModel: BandwidthViewModel {}
    onBack: routed.router.pop()
    onPush: (location) => routed.router.push(location)
}
