import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    title: "TarnekVPN"
    width: 420
    height: 760
    visible: true
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.seed

    AppRouterModel {
        id: appRouter
    }

    AppRouterView {
        anchors.fill: parent
        router: appRouter
    }

    SnackBarHost {}
}
