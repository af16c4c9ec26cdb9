import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// Data usage: throttle and no-usage banners, the reserve card, the meter and the details.
Rectangle {
    id: root
    objectName: "bandwidthScreen"
    required property QtObject viewModel
    property Component reserveCard: Component { ReserveCard {} }
    property bool showBack: true
    signal back()
    signal push(string location)

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    Connections {
        target: root.viewModel
        function onPushRequested(location) { root.push(location) }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        showBack: root.showBack
        onBack: root.back()
    }

    Item {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        BusyIndicator {
            anchors.centerIn: parent
            running: visible
            visible: root.viewModel.state === "loading"
        }
        ErrorView {
            objectName: "bandwidthError"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        Flickable {
            id: flick
            anchors.fill: parent
            visible: root.viewModel.state === "data"
            contentHeight: column.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: flick.width - 32
                spacing: 16
                ThrottleBanner {
                    objectName: "throttleBanner"
                    Layout.fillWidth: true
                    visible: root.viewModel.throttled
                    title: root.viewModel.throttleTitle
                    text: root.viewModel.throttleText
                    actionText: root.viewModel.upgradeLabel
                    onUpgrade: root.viewModel.upgrade()
                }
                NoUsageBanner {
                    objectName: "noUsageBanner"
                    Layout.fillWidth: true
                    visible: root.viewModel.noUsage
                    message: root.viewModel.noUsageText
                }
                Loader {
                    Layout.fillWidth: true
                    Layout.bottomMargin: -16  // the card brings its own 16 px gap
                    sourceComponent: root.reserveCard
                    visible: item !== null && item.shown
                }
                BandwidthMeter { Layout.fillWidth: true; viewModel: root.viewModel }
                AppCard {
                    objectName: "usageDetails"
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: root.viewModel.rows
                            delegate: ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 10
                                Rectangle { visible: index > 0; Layout.fillWidth: true; height: 1; color: Theme.outline; opacity: 0.5 }
                                AccountDetailRow { Layout.fillWidth: true; label: modelData.label; value: modelData.value }
                            }
                        }
                    }
                }
            }
        }
    }
}
