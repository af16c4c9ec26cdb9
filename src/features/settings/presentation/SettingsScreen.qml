import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// The settings tab: General, VPN, Transport, Information, Invite (with a referral code only)
// and Account, in that order.
Rectangle {
    id: root
    objectName: "settingsScreen"
    property QtObject viewModel: SettingsViewModel {}
    signal navigate(string location)
    signal push(string location)

    readonly property var texts: viewModel.texts
    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: texts.title

    Connections {
        target: root.viewModel
        function onNavigationRequested(location) { root.navigate(location) }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.texts.title
    }

    Flickable {
        id: flick
        objectName: "settingsBody"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {}

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: flick.width - 32
            spacing: 0

            // ---- General
            SettingsSectionTitle { objectName: "sectionGeneral"; text: root.texts.general; Layout.bottomMargin: 8 }
            LanguageSelector { Layout.fillWidth: true; vm: root.viewModel }
            Item { implicitHeight: 8 }
            AppearanceSelector { Layout.fillWidth: true; vm: root.viewModel }
            Item { implicitHeight: 24 }

            // ---- VPN
            SettingsSectionTitle { objectName: "sectionVpn"; text: root.texts.vpn; Layout.bottomMargin: 8 }
            AutoConnectToggle { Layout.fillWidth: true; vm: root.viewModel }
            BiometricToggle { Layout.fillWidth: true }
            Item { implicitHeight: 24 }

            // ---- Transport
            SettingsSectionTitle { objectName: "sectionTransport"; text: root.texts.transport; Layout.bottomMargin: 8 }
            AppCard {
                Layout.fillWidth: true
                padding: 4
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    SettingsTile {
                        objectName: "autoUpgradeTransport"
                        iconName: "upgrade"
                        iconColor: Theme.accent
                        title: root.texts.autoUpgrade
                        subtitle: root.texts.autoUpgradeHint
                        hasSwitch: true
                        switchOn: root.viewModel.autoUpgradeTransport
                        onSwitched: (on) => root.viewModel.setAutoUpgradeTransport(on)
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "showTransportDetails"
                        iconName: "info"
                        iconColor: Theme.accent
                        title: root.texts.showDetails
                        subtitle: root.texts.showDetailsHint
                        hasSwitch: true
                        switchOn: root.viewModel.showTransportDetails
                        onSwitched: (on) => root.viewModel.setShowTransportDetails(on)
                    }
                    TileDivider {}
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.margins: 12
                        spacing: 10
                        AppIcon { Layout.alignment: Qt.AlignTop; name: "help"; size: 18; color: Theme.mutedGrey }
                        PlainLabel {
                            objectName: "transportNote"
                            Layout.fillWidth: true
                            text: root.texts.transportNote
                            font: Theme.bodySmall
                            color: Theme.textSecondary
                        }
                    }
                }
            }
            Item { implicitHeight: 24 }

            // ---- Information
            SettingsSectionTitle { objectName: "sectionInformation"; text: root.texts.information; Layout.bottomMargin: 8 }
            AppCard {
                Layout.fillWidth: true
                padding: 4
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    SettingsTile {
                        objectName: "versionTile"
                        iconName: "info"
                        title: root.texts.version
                        subtitle: root.viewModel.versionText
                        Accessible.role: Accessible.StaticText
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: false
                        down: false
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "checkUpdates"
                        iconName: "system_update"
                        title: root.texts.checkUpdates
                        trailing: "chevron"
                        onClicked: root.viewModel.checkForUpdates()
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "termsLink"
                        iconName: "description"
                        title: root.texts.terms
                        trailing: "external"
                        onClicked: root.viewModel.openTerms()
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "privacyLink"
                        iconName: "privacy_tip"
                        title: root.texts.privacy
                        subtitle: root.texts.privacyHint
                        trailing: "external"
                        onClicked: root.viewModel.openPrivacy()
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "reportProblem"
                        iconName: "report"
                        title: root.texts.report
                        subtitle: root.texts.reportHint
                        trailing: "chevron"
                        onClicked: reportSheet.mostrar()
                    }
                }
            }
            Item { implicitHeight: 24 }

            // ---- Invite: only with a referral code
            SettingsSectionTitle {
                objectName: "sectionInvite"
                visible: root.viewModel.showInvite
                text: root.texts.invite
                Layout.bottomMargin: 8
            }
            InviteCard { Layout.fillWidth: true; visible: root.viewModel.showInvite; vm: root.viewModel }
            Item { implicitHeight: 24; visible: root.viewModel.showInvite }

            // ---- Account
            SettingsSectionTitle { objectName: "sectionAccount"; text: root.texts.account; Layout.bottomMargin: 8 }
            AppCard {
                Layout.fillWidth: true
                padding: 4
                ColumnLayout {
                    width: parent.width
                    spacing: 0
                    SettingsTile {
                        objectName: "settingsLogout"
                        iconName: "logout"
                        iconColor: "#E53935"
                        title: root.texts.logOut
                        titleColor: "#E53935"
                        onClicked: logoutDialog.open()
                    }
                    TileDivider {}
                    SettingsTile {
                        objectName: "deleteAccount"
                        iconName: "person_remove"
                        iconColor: "#E53935"
                        title: root.texts.deleteAccount
                        titleColor: "#E53935"
                        subtitle: root.texts.deleteAccountHint
                        trailing: "chevron"
                        onClicked: root.push("/settings/delete-account")
                    }
                }
            }
        }
    }

    component TileDivider: Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 56
        implicitHeight: 1
        color: Theme.outline
        opacity: 0.5
    }

    ReportarProblemaSheet { id: reportSheet }

    ConfirmLogoutDialog {
        id: logoutDialog
        parent: Overlay.overlay
        onAnswered: (logOut) => { if (logOut) root.viewModel.logout() }
    }
}
