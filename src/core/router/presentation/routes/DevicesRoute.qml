import QtQuick
import TarnekVpn

DevicesScreen {
    required property RoutedPage routed
    viewModel: DevicesViewModel {}
    onBack: routed.router.pop()
}
