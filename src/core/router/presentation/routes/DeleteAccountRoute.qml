import QtQuick
import TarnekVpn

DeleteAccountScreen {
    required property RoutedPage routed
    viewModel: DeleteAccountViewModel {}
    onBack: routed.router.pop()
}
