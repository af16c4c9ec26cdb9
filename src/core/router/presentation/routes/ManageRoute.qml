import QtQuick
import TarnekVpn

ManagementScreen {
    required property RoutedPage routed
    router: routed.router
}
