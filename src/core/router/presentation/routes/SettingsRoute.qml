import QtQuick
import TarnekVpn

SettingsScreen {
    required property RoutedPage routed
    onNavigate: (location) => routed.router.go(location)
    onPush: (location) => routed.router.push(location)
}
