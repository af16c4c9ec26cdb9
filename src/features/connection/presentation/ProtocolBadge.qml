import QtQuick
import TarnekVpn
import QtQuick.Layouts

// The active protocol as a chip in its colour; a button that opens the protocol sheet when
// there is a choice.
FocoVisible {
    id: root
    objectName: "protocolChip"
    required property QtObject viewModel
    signal openSheet()

    readonly property bool opens: viewModel.badgeOpensSheet
    readonly property color tint: viewModel.badgeColor !== "" ? viewModel.badgeColor : Theme.accent
    visible: viewModel.badgeVisible
    enabled: opens
    activeFocusOnTab: opens || activeFocus  // Qt refuses to clear it on the focused item
    radius: 16
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 32
    accessibleRole: opens ? Accessible.Button : Accessible.StaticText
    Accessible.name: viewModel.badgeAccessibleName
    Accessible.onPressAction: if (root.opens) root.openSheet()
    onTapped: if (root.opens) root.openSheet()

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, Theme.dark ? 0.28 : 0.12)
        border.width: 1
        border.color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.5)
    }
    RowLayout {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon { name: root.viewModel.badgeIcon; size: 16; color: Theme.dark ? Qt.lighter(root.tint, 1.8) : root.tint }
        Text {
            objectName: "badgeName"
            text: root.viewModel.badgeName
            textFormat: Text.PlainText
            font: Theme.labelLarge
            color: Theme.dark ? Qt.lighter(root.tint, 1.8) : root.tint
        }
        AppIcon {
            objectName: "pinIcon"
            visible: root.viewModel.badgePinned
            name: "push_pin"
            size: 14
            color: Theme.dark ? Qt.lighter(root.tint, 1.8) : root.tint
        }
        AppIcon {
            objectName: "expandIcon"
            visible: root.opens
            name: "expand_more"
            size: 16
            color: Theme.dark ? Qt.lighter(root.tint, 1.8) : root.tint
        }
    }
}
