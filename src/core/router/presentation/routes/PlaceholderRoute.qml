import QtQuick
import TarnekVpn

RoutePlaceholder {
    required property RoutedPage routed
    page: routed.page
}
