import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The user's devices with their live connection; each can be removed after a confirmation.
Rectangle {
    id: root
    objectName: "devicesScreen"
    required property QtObject viewModel
    property bool showBack: true
    signal back()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    // The delete button of a card: the dialog asks about that device.
    function askRemoval(deviceId) {
        viewModel.askRemoval(deviceId)
        removeDialog.open()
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
            objectName: "devicesLoading"
            anchors.centerIn: parent
            running: visible
            visible: root.viewModel.state === "loading"
        }
        ErrorView {
            objectName: "devicesError"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        EmptyStateView {
            objectName: "devicesEmpty"
            anchors.fill: parent
            visible: root.viewModel.state === "empty"
            icon: "devices"
            title: root.viewModel.emptyTitle
            message: root.viewModel.emptyText
        }
        ListView {
            id: list
            objectName: "devicesList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.viewModel.state === "list"
            clip: true
            spacing: 12
            boundsBehavior: Flickable.DragOverBounds
            model: root.viewModel.devices
            // Margins, not a header: the pull-to-refresh reads the list's resting position as zero.
            topMargin: 16
            bottomMargin: 24
            delegate: DeviceCard {
                required property var modelData
                width: list.width
                device: modelData
                deleteLabel: root.viewModel.deleteLabel
                onRemove: root.askRemoval(modelData.id)
            }
        }
        PullToRefresh {
            flickable: list
            visible: list.visible && (refreshing || pull > 4)
            refreshing: root.viewModel.refreshing
            onRefresh: root.viewModel.pullToRefresh()
        }
    }

    RemoveDeviceDialog {
        id: removeDialog
        objectName: "removeDeviceDialog"
        parent: root
        texts: root.viewModel.removal
        onAnswered: (remove) => root.viewModel.answerRemoval(remove)
    }
}
