import QtQuick
import TarnekVpn

PantallaRestaurandoSesion {
    required property RoutedPage routed
}
