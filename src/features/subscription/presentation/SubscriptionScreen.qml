import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The account tab: who is signed in, the subscription, the shortcuts and sign-out.
Rectangle {
    id: root
    objectName: "subscriptionScreen"
    required property QtObject viewModel
    signal navigate(string location)
    signal push(string location)

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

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
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            ToolButton {
                objectName: "accountRefresh"
                Accessible.name: root.viewModel.retryLabel
                ToolTip.visible: hovered
                ToolTip.text: root.viewModel.retryLabel
                contentItem: AppIcon { name: "refresh"; color: Theme.appBarForeground }
                onClicked: root.viewModel.refresh()
            }
            ToolButton {
                objectName: "accountLogout"
                Accessible.name: root.viewModel.logoutLabel
                ToolTip.visible: hovered
                ToolTip.text: root.viewModel.logoutLabel
                contentItem: AppIcon { name: "logout"; color: Theme.appBarForeground }
                onClicked: logoutDialog.open()
            }
        }
    }

    Flickable {
        id: flick
        objectName: "accountBody"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.DragOverBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 12

            AppCard {
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 16
                    Rectangle {
                        width: 48
                        height: 48
                        radius: 24
                        color: Theme.accent
                        Text {
                            anchors.centerIn: parent
                            text: root.viewModel.avatarLetter
                            textFormat: Text.PlainText
                            font: Theme.titleLarge
                            color: Theme.filledButtonText
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        PlainLabel {
                            objectName: "accountEmail"
                            Layout.fillWidth: true
                            text: root.viewModel.email
                            font: Theme.titleMedium
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        PlainLabel { text: root.viewModel.roleText; color: Theme.textSecondary; font: Theme.bodySmall }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 120
                visible: root.viewModel.state === "loading"
                BusyIndicator { objectName: "accountLoading"; anchors.centerIn: parent; running: parent.visible }
            }

            ErrorView {
                objectName: "accountError"
                Layout.fillWidth: true
                Layout.preferredHeight: 280
                visible: root.viewModel.state === "error"
                error: root.viewModel.error
                onRetry: root.viewModel.refresh()
            }

            AppCard {
                objectName: "subscriptionCard"
                Layout.fillWidth: true
                visible: root.viewModel.state === "subscription"
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        AppIcon { name: "shield_filled"; color: root.viewModel.statusColor }
                        PlainLabel {
                            objectName: "planTitle"
                            Layout.fillWidth: true
                            text: root.viewModel.planTitle
                            font: Theme.titleMedium
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            visible: pill.text !== ""
                            implicitWidth: pill.implicitWidth + 20
                            implicitHeight: pill.implicitHeight + 8
                            radius: height / 2
                            color: Qt.rgba(Qt.color(root.viewModel.statusColor).r, Qt.color(root.viewModel.statusColor).g,
                                           Qt.color(root.viewModel.statusColor).b, 0.14)
                            PlainLabel {
                                id: pill
                                objectName: "statusPill"
                                anchors.centerIn: parent
                                text: root.viewModel.statusText
                                color: root.viewModel.statusColor
                                font: Theme.labelMedium
                                wrapMode: Text.NoWrap
                            }
                        }
                    }
                    Rectangle { Layout.fillWidth: true; height: 1; color: Theme.outline; opacity: 0.5 }
                    Repeater {
                        model: root.viewModel.rows
                        delegate: AccountDetailRow {
                            required property var modelData
                            Layout.fillWidth: true
                            label: modelData.label
                            value: modelData.value
                        }
                    }
                }
            }

            AppCard {
                objectName: "noSubscriptionCard"
                Layout.fillWidth: true
                visible: root.viewModel.state === "none"
                ColumnLayout {
                    width: parent.width
                    spacing: 10
                    AppIcon { Layout.alignment: Qt.AlignHCenter; name: "shield"; size: 48; color: Theme.mutedGrey }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.noSubscriptionTitle
                        font: Theme.titleMedium
                    }
                    PlainLabel {
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        text: root.viewModel.noSubscriptionText
                        color: Theme.textSecondary
                    }
                    AppButton {
                        objectName: "noSubscriptionRedeem"
                        Layout.fillWidth: true
                        kind: "filled"
                        iconName: "card_giftcard"
                        text: root.viewModel.redeemLabel
                        onClicked: root.push("/redeem")
                    }
                    AppButton {
                        objectName: "buyAtSite"
                        Layout.fillWidth: true
                        visible: root.viewModel.buyLabel !== ""
                        kind: "text"
                        text: root.viewModel.buyLabel
                        onClicked: root.viewModel.openPricing()
                    }
                }
            }

            Repeater {
                model: root.viewModel.menu
                delegate: ItemDelegate {
                    id: entry
                    required property var modelData
                    objectName: "menu_" + modelData.location
                    Layout.fillWidth: true
                    implicitHeight: 56
                    Accessible.name: modelData.title
                    background: Rectangle {
                        radius: Theme.cardRadius
                        color: entry.down ? Qt.darker(Theme.card, 1.05) : Theme.card
                        border.width: entry.visualFocus ? Theme.focusBorder : (Theme.dark ? 0 : 1)
                        border.color: entry.visualFocus ? Theme.focusRing : Qt.rgba(0, 0, 0, 0.06)
                    }
                    contentItem: RowLayout {
                        spacing: 16
                        AppIcon { name: entry.modelData.icon; color: Theme.accent }
                        PlainLabel { Layout.fillWidth: true; text: entry.modelData.title; font: Theme.titleSmall }
                        AppIcon { name: "chevron_right"; color: Theme.textSecondary; size: 20 }
                    }
                    onClicked: root.push(modelData.location)
                }
            }
        }
    }

    PullToRefresh {
        flickable: flick
        refreshing: root.viewModel.refreshing
        onRefresh: root.viewModel.pullToRefresh()
    }

    ConfirmLogoutDialog {
        id: logoutDialog
        parent: Overlay.overlay
        onAnswered: (logOut) => { if (logOut) root.viewModel.logout() }
    }
}
