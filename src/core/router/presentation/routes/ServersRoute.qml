import QtQuick
import TarnekVpn

ServerListScreen {
    required property RoutedPage routed
    viewModel: ServerListViewModel {}
    onNavigate: (location) => routed.router.go(location)
}
