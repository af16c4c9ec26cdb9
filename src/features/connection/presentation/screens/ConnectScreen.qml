import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The home tab: status, the connect button, location and server, statistics and data line.
Rectangle {
    id: root
    property var page: ({})
    property QtObject viewModel: ConnectViewModel {}
    property QtObject locationViewModel: LocationSelectorViewModel {}
    // Parts other views supply: shown only when set.
    property Component transportStatusBadge
    property Component protocolBadge
    property Component transportFallbackIndicator
    signal navigate(string path)

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: "TarnekVPN"

    Connections {
        target: root.viewModel
        function onSnackBar(text, kind) { SnackBars.showMessage(text, kind) }
    }

    // A window too low for the whole column scrolls, with the bar showing.
    Flickable {
        objectName: "connectScroll"
        anchors.fill: parent
        contentHeight: Math.max(column.implicitHeight + 32, height)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {}
        ColumnLayout {
            id: column
            x: 20
            y: 16
            width: parent.width - 40
            height: Math.max(implicitHeight, root.height - 32)
            spacing: 8

            PlainLabel {
                Layout.alignment: Qt.AlignHCenter
                text: "TarnekVPN"
                Accessible.role: Accessible.Heading
                color: Theme.seed
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.bold: true
            }
            StatusIndicator {
                objectName: "statusIndicator"
                Layout.alignment: Qt.AlignHCenter
                status: root.viewModel.status
                proxyOnly: root.viewModel.proxyOnly
            }
            PlainLabel {
                Layout.fillWidth: true
                visible: root.viewModel.showProxyNote
                horizontalAlignment: Text.AlignHCenter
                color: root.viewModel.noticeColor
                font: Theme.bodySmall
                text: L10n.t("Only apps that follow the system proxy are protected. Desktop mail, games and command-line tools go out unprotected.",
                             "Solo se protege lo que respete el proxy del sistema. El correo de escritorio, los juegos y las herramientas de consola salen sin proteger.")
            }
            PlainLabel {
                objectName: "statusDetail"
                Layout.fillWidth: true
                visible: text.length > 0
                horizontalAlignment: Text.AlignHCenter
                text: root.viewModel.statusDetail
                color: root.viewModel.statusDetailIsError ? root.viewModel.failureColor : Theme.textSecondary
            }
            AppButton {
                Layout.alignment: Qt.AlignHCenter
                visible: root.viewModel.showRetryAndAllow
                kind: "outlined"
                iconName: "key"
                text: L10n.t("Retry and allow", "Reintentar y permitir")
                onClicked: root.viewModel.toggle()
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
            ConnectButton {
                objectName: "connectButton"
                Layout.alignment: Qt.AlignHCenter
                status: root.viewModel.status
                onPressed: root.viewModel.toggle()
            }
            Loader {
                Layout.alignment: Qt.AlignHCenter
                active: root.viewModel.showTransportBadge && root.transportStatusBadge !== null
                sourceComponent: root.transportStatusBadge
            }
            LocationSelector {
                Layout.fillWidth: true
                viewModel: root.locationViewModel
            }
            ServerSelector {
                objectName: "serverSelector"
                Layout.fillWidth: true
                title: root.viewModel.serverTitle
                subtitle: root.viewModel.serverSubtitle
                connected: root.viewModel.connected
                accessibleName: root.viewModel.serverAccessibleName
                connectedColor: root.viewModel.connectedColor
                onOpen: root.navigate("/servers")
            }
            Loader {
                Layout.fillWidth: true
                active: root.viewModel.hasProtocol && root.protocolBadge !== null
                sourceComponent: root.protocolBadge
            }
            Loader {
                Layout.fillWidth: true
                active: root.viewModel.connected && root.transportFallbackIndicator !== null
                sourceComponent: root.transportFallbackIndicator
            }
            Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }
            AppCard {
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    // A fixed model: the counters change every second, and new delegates in a
                    // layout that is hidden (another tab showing) would leave it holding the
                    // removed ones until the next resize.
                    Repeater {
                        model: 3
                        delegate: ColumnLayout {
                            required property int index
                            readonly property var modelData: [
                                { icon: "download", value: root.viewModel.downloadText, label: L10n.t("Download", "Descarga") },
                                { icon: "upload", value: root.viewModel.uploadText, label: L10n.t("Upload", "Subida") },
                                { icon: "timer", value: root.viewModel.timeText, label: L10n.t("Time", "Tiempo") }
                            ][index]
                            Layout.fillWidth: true
                            spacing: 2
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ": " + modelData.value
                            AppIcon { Layout.alignment: Qt.AlignHCenter; name: modelData.icon; size: 20; color: Theme.accent }
                            PlainLabel { Layout.alignment: Qt.AlignHCenter; text: modelData.value; font: Theme.titleSmall }
                            PlainLabel { Layout.alignment: Qt.AlignHCenter; text: modelData.label; color: Theme.textSecondary; font: Theme.bodySmall }
                        }
                    }
                }
            }
            // The data line.
            RowLayout {
                objectName: "usageLine"
                Layout.alignment: Qt.AlignHCenter
                visible: root.viewModel.usageKind === "used" || root.viewModel.usageKind === "runningLow"
                spacing: 6
                readonly property color tint: root.viewModel.usageKind === "runningLow" ? root.viewModel.noticeColor : Theme.mutedGrey
                AppIcon { name: "data_usage"; size: 16; color: parent.tint }
                PlainLabel { text: root.viewModel.usageText; color: parent.tint; font: Theme.bodySmall }
            }
            AppCard {
                objectName: "quotaExhausted"
                Layout.fillWidth: true
                visible: root.viewModel.usageKind === "exhausted"
                background: Rectangle {
                    radius: Theme.cardRadius
                    color: Qt.rgba(root.viewModel.noticeColor.r, root.viewModel.noticeColor.g, root.viewModel.noticeColor.b, 0.14)
                    border.width: 1
                    border.color: root.viewModel.noticeColor
                }
                ColumnLayout {
                    width: parent.width
                    spacing: 8
                    PlainLabel {
                        Layout.fillWidth: true
                        text: L10n.t("You've run out of data this month", "Se te acabaron los datos de este mes")
                        font: Theme.titleSmall
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: L10n.t("You're still connected, just much slower. Top up and you're back to full speed.",
                                     "Sigues conectado, pero mucho más lento. Recarga y vuelves a la velocidad normal.")
                        color: Theme.textSecondary
                        font: Theme.bodySmall
                    }
                    AppButton {
                        Layout.fillWidth: true
                        text: L10n.t("I have a code", "Tengo un código")
                        onClicked: root.navigate("/redeem")
                    }
                }
            }
            AppVersionLabel { Layout.alignment: Qt.AlignHCenter; prefix: "v" }
        }
    }
}
