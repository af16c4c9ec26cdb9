import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// The service's plans: a card each, card checkout on the web or a switch to the free plan.
Rectangle {
    id: root
    objectName: "plansScreen"
    required property QtObject viewModel
    property bool showBack: false
    signal back()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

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
            objectName: "plansError"
            anchors.fill: parent
            visible: root.viewModel.state === "error"
            error: root.viewModel.error
            onRetry: root.viewModel.refresh()
        }
        ListView {
            id: list
            objectName: "plansList"
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            visible: root.viewModel.state === "list"
            clip: true
            spacing: 12
            model: root.viewModel.cards
            header: Item { width: list.width; height: 16 }
            footer: Item { width: list.width; height: 24 }
            delegate: PlanCard {
                required property var modelData
                width: list.width
                card: modelData
                onSelected: root.viewModel.select(modelData.id)
            }
        }
    }
}
