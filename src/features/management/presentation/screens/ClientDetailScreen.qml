import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One client: name and usage, plan and dates, Share access and Manage. The app bar's menu
// closes the page after a revocation.
Rectangle {
    id: root
    objectName: "clientDetailScreen"
    property var page: ({})
    property var router: null
    property string clientId
    property QtObject viewModel: ClientDetailViewModel { clientId: root.clientId }

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    Connections {
        target: root.viewModel
        function onCloseRequested() { if (root.router) root.router.cerrarPantalla("/manage") }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        showBack: true
        onBack: if (root.router) root.router.cerrarPantalla("/manage")
        ToolButton {
            objectName: "clientMenu"
            visible: root.viewModel.state === "data"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.viewModel.moreOptionsLabel
            ToolTip.visible: hovered
            ToolTip.text: root.viewModel.moreOptionsLabel
            contentItem: AppIcon { name: "more_vert"; color: Theme.appBarForeground }
            onClicked: actionsSheet.show(root.viewModel.client, root.viewModel)
        }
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
            objectName: "clientError"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        Flickable {
            id: scroller
            anchors.fill: parent
            visible: root.viewModel.state === "data"
            contentHeight: column.implicitHeight + 32
            clip: true
            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 16
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: header.implicitHeight + 32
                    radius: Theme.cardRadius
                    color: Theme.card
                    border.width: Theme.dark ? 0 : 1
                    border.color: Qt.rgba(0, 0, 0, 0.06)
                    ColumnLayout {
                        id: header
                        anchors.fill: parent
                        anchors.margins: 16
                        spacing: 12
                        PlainLabel {
                            objectName: "detailName"
                            Layout.fillWidth: true
                            text: root.viewModel.client.displayName || ""
                            font.family: Theme.fontFamily
                            font.pixelSize: 24
                            font.weight: Font.Bold
                            Accessible.role: Accessible.Heading
                        }
                        ClientUsageBar {
                            Layout.fillWidth: true
                            usage: root.viewModel.client.usage || ({ fraction: 0, color: "#4CAF50", line: "", warning: false, warningText: "" })
                            barHeight: 12
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tiles.implicitHeight
                    radius: Theme.cardRadius
                    color: Theme.card
                    border.width: Theme.dark ? 0 : 1
                    border.color: Qt.rgba(0, 0, 0, 0.06)
                    ColumnLayout {
                        id: tiles
                        width: parent.width
                        spacing: 0
                        Repeater {
                            model: root.viewModel.infoTiles
                            delegate: ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                spacing: 0
                                Rectangle {
                                    visible: index > 0
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: 1
                                    color: Theme.outline
                                    opacity: 0.35
                                }
                                RowLayout {
                                    objectName: "infoTile"
                                    Layout.fillWidth: true
                                    Layout.margins: 16
                                    spacing: 16
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: modelData.label + ": " + modelData.value
                                    AppIcon { name: modelData.icon; color: "#1A73E8" }
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.label
                                        textFormat: Text.PlainText
                                        wrapMode: Text.Wrap
                                        font: Theme.bodyLarge
                                        color: Theme.textPrimary
                                    }
                                    Text {
                                        text: modelData.value
                                        textFormat: Text.PlainText
                                        font.family: Theme.fontFamily
                                        font.pixelSize: Theme.bodyLarge.pixelSize
                                        font.weight: Font.DemiBold
                                        color: Theme.textPrimary
                                    }
                                }
                            }
                        }
                    }
                }
                AppButton {
                    objectName: "detailShare"
                    iconName: "share"
                    text: root.viewModel.shareLabel
                    onClicked: shareSheet.show(root.viewModel.client.code, root.viewModel.client.planName,
                                               root.viewModel.client.durationDays)
                }
                AppButton {
                    objectName: "detailManage"
                    kind: "outlined"
                    iconName: "tune"
                    text: root.viewModel.manageLabel
                    onClicked: actionsSheet.show(root.viewModel.client, null)
                }
            }
        }
    }

    function closeSheets() {
        actionsSheet.closeAll()
        shareSheet.close()
    }

    ClientActionsSheet {
        id: actionsSheet
        onShareRequested: (client) => shareSheet.show(client.code, client.planName, client.durationDays)
    }
    ShareAccessSheet { id: shareSheet }
}
