import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The seller's or administrator's clients: summary tiles, the search and one card per client,
// pull to refresh, and the Create button over the list.
Rectangle {
    id: root
    objectName: "managementScreen"
    property var page: ({})
    property var router: null
    property QtObject viewModel: ManagementViewModel {}

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    Connections {
        target: root.viewModel
        function onOpenClientRequested(id) { if (root.router) root.router.goNamed("manage-client", { id: id }) }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        ToolButton {
            objectName: "refreshManagement"
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.viewModel.refreshLabel
            ToolTip.visible: hovered
            ToolTip.text: root.viewModel.refreshLabel
            contentItem: AppIcon { name: "refresh"; color: Theme.appBarForeground }
            onClicked: root.viewModel.refresh()
        }
    }

    Item {
        id: body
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
            objectName: "managementError"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        ListView {
            id: list
            objectName: "clientList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.viewModel.state === "data"
            clip: true
            spacing: 10
            model: root.viewModel.clients
            header: Column {
                width: list.width
                // The empty text comes and goes with the results: keep the header in view.
                onHeightChanged: if (!list.moving) Qt.callLater(list.positionViewAtBeginning)
                spacing: 12
                topPadding: 16
                bottomPadding: 12
                RowLayout {
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: root.viewModel.tiles
                        delegate: Rectangle {
                            required property var modelData
                            objectName: "summaryTile"
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            implicitHeight: tile.implicitHeight + 24
                            radius: Theme.cardRadius
                            color: Theme.card
                            border.width: Theme.dark ? 0 : 1
                            border.color: Qt.rgba(0, 0, 0, 0.06)
                            Accessible.role: Accessible.StaticText
                            Accessible.name: modelData.label + ": " + modelData.value
                            ColumnLayout {
                                id: tile
                                anchors.centerIn: parent
                                width: parent.width - 16
                                spacing: 4
                                AppIcon { Layout.alignment: Qt.AlignHCenter; name: modelData.icon; size: 22; color: Theme.accent }
                                Text {
                                    objectName: "tileValue"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.value
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font.family: Theme.fontFamily
                                    font.pixelSize: Theme.titleMedium.pixelSize
                                    font.weight: Font.Bold
                                    color: Theme.textPrimary
                                }
                                Text {
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignHCenter
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    font: Theme.bodySmall
                                    color: Theme.mutedGrey
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 48
                    radius: 24
                    color: Theme.fieldFill
                    border.width: search.activeFocus ? 2 : 0
                    border.color: Theme.accent
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 16
                        spacing: 8
                        AppIcon { name: "search"; size: 20; color: Theme.textSecondary }
                        TextField {
                            id: search
                            objectName: "clientSearch"
                            Layout.fillWidth: true
                            background: Item {}
                            placeholderText: root.viewModel.searchHint
                            font: Theme.bodyLarge
                            color: Theme.textPrimary
                            Accessible.name: root.viewModel.searchHint
                            text: root.viewModel.searchText
                            onTextEdited: root.viewModel.searchText = text
                        }
                    }
                }
                PlainLabel {
                    objectName: "emptyClients"
                    visible: list.count === 0
                    width: parent.width
                    topPadding: 32
                    horizontalAlignment: Text.AlignHCenter
                    text: root.viewModel.emptyText
                    color: Theme.mutedGrey
                }
            }
            // Room below the last card, so the Create button never covers one.
            footer: Item { width: list.width; height: 96 }
            delegate: ManagedClientCard {
                required property var modelData
                width: list.width
                client: modelData
                shareLabel: root.viewModel.shareLabel
                moreLabel: root.viewModel.moreLabel
                onOpened: root.viewModel.open(modelData.id)
                onShared: shareSheet.show(modelData.code, modelData.planName, modelData.durationDays)
                onMore: actionsSheet.show(modelData, null)
            }
        }
        PullToRefresh {
            flickable: list
            onRefresh: root.viewModel.refresh()
        }
    }

    AppButton {
        id: createButton
        objectName: "createClient"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        Layout.fillWidth: false
        width: implicitWidth
        height: 56
        iconName: "add"
        text: root.viewModel.createLabel
        onClicked: createSheet.show()
        background: Rectangle {
            radius: 16
            color: Theme.filledButton
            layer.enabled: true
        }
    }

    // Opening and closing the sheets from outside (the gallery and the walk).
    function closeSheets() {
        createSheet.close()
        actionsSheet.closeAll()
        shareSheet.close()
    }
    function openCreate() { createSheet.show() }
    function openActions(index) { actionsSheet.show(viewModel.clients[index], null) }
    function openShare(index) {
        const c = viewModel.clients[index]
        shareSheet.show(c.code, c.planName, c.durationDays)
    }
    function openShareWith(code, planName, durationDays) { shareSheet.show(code, planName, durationDays) }
    function openLimitPrompt(index) {
        openActions(index)
        actionsSheet.choose("limit")
    }
    function openRevokeConfirm(index) {
        openActions(index)
        actionsSheet.choose("revoke")
    }

    CreateClientSheet {
        id: createSheet
        onCreated: (result) => {
            root.viewModel.clientCreated()
            shareSheet.show(result.code, result.planName, result.durationDays)
        }
    }
    ClientActionsSheet {
        id: actionsSheet
        onShareRequested: (client) => shareSheet.show(client.code, client.planName, client.durationDays)
    }
    ShareAccessSheet { id: shareSheet }
}
