import QtQuick
import TarnekVpn

Item {
    required property RoutedPage routed

    ProtocolSheetViewModel { id: protocolModel }
    TransportIndicatorsViewModel { id: transportModel }
    ConnectScreen {
        anchors.fill: parent
        onNavigate: (path) => routed.router.go(path)
        protocolBadge: Component {
            ProtocolBadge { viewModel: protocolModel; onOpenSheet: protocolSheet.open() }
        }
        transportStatusBadge: Component { TransportStatusBadge { viewModel: transportModel } }
        transportFallbackIndicator: Component { TransportFallbackIndicator { viewModel: transportModel } }
    }
    ProtocolSelectorSheet { id: protocolSheet; viewModel: protocolModel }
}
