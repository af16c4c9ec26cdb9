import QtQuick
import TarnekVpn

ClientDetailScreen {
    required property RoutedPage routed
    router: routed.router
    clientId: routed.params.id || ""
}
