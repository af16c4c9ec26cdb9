import QtQuick
import TarnekVpn
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material

// The service's servers by country, one card per city, with the region filter banner.
Rectangle {
    id: root
    property var page: ({})
    required property QtObject viewModel
    signal navigate(string location)

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel ? viewModel.title : ""

    Connections {
        target: root.viewModel
        function onNavigationRequested(location) { root.navigate(location) }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        ToolButton {
            objectName: "refreshButton"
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
            objectName: "loading"
            anchors.centerIn: parent
            running: visible
            visible: root.viewModel.state === "loading"
        }
        ErrorView {
            objectName: "errorView"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        EmptyStateView {
            objectName: "emptyView"
            anchors.fill: parent
            visible: root.viewModel.state === "empty"
            icon: "dns"
            title: root.viewModel.emptyTitle
            message: root.viewModel.emptyMessage
        }
        ListView {
            id: list
            objectName: "serverList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.viewModel.state === "list"
            clip: true
            spacing: 0
            model: root.viewModel.state === "list" ? root.viewModel.groups : []
            boundsBehavior: Flickable.StopAtBounds
            // In the right margin, beside the cards rather than over them.
            ScrollBar.vertical: PageScrollBar {
                parent: list.parent
                anchors.top: list.top
                anchors.bottom: list.bottom
                anchors.left: list.right
                anchors.leftMargin: 4
            }
            header: Item {
                width: list.width
                height: banner.visible ? banner.height + 16 : 8
                RegionFilterBanner {
                    id: banner
                    objectName: "regionBanner"
                    y: 16
                    width: parent.width
                    visible: root.viewModel.bannerVisible
                    text: root.viewModel.bannerText
                    actionText: root.viewModel.showAllLabel
                    onShowAll: root.viewModel.showAll()
                }
            }
            footer: Item { width: list.width; height: 24 }
            delegate: Column {
                id: group
                required property var modelData
                required property int index
                width: list.width
                spacing: 10
                topPadding: index === 0 ? 8 : 24
                PlainLabel {
                    objectName: "countryHeading"
                    width: parent.width
                    text: group.modelData.country
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleMedium.pixelSize
                    font.weight: Font.Bold
                    Accessible.role: Accessible.Heading
                }
                Repeater {
                    model: group.modelData.cards
                    delegate: ServerCard {
                        required property var modelData
                        width: group.width
                        card: modelData
                        onChosen: (serverId) => root.viewModel.select(serverId)
                    }
                }
            }
        }
    }

    component RegionFilterBanner: Rectangle {
        id: banner
        property alias text: label.text
        property alias actionText: action.text
        signal showAll()
        implicitHeight: row.implicitHeight + 16
        radius: 12
        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.10)
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 8
            Text {
                id: label
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.bodyMedium
                color: Theme.textPrimary
            }
            AppButton {
                id: action
                objectName: "showAllButton"
                kind: "text"
                Layout.fillWidth: false
                onClicked: banner.showAll()
            }
        }
    }
}
