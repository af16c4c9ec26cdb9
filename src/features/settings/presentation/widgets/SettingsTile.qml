import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// One row of a settings card: icon, title, optional subtitle and a trailing sign (a chevron, the
// open-in-new sign, or nothing). `hasSwitch` puts a switch at the end instead; a click on the row
// moves it too.
ItemDelegate {
    id: tile
    property string iconName
    property color iconColor: Theme.textSecondary
    property string title
    property string subtitle
    property color titleColor: Theme.textPrimary
    property string trailing: ""          // "chevron", "external" or ""
    property bool hasSwitch: false
    property bool switchOn: false
    property bool switchEnabled: true
    signal switched(bool on)

    Layout.fillWidth: true
    implicitHeight: Math.max(56, row.implicitHeight + 16)
    leftPadding: 16
    rightPadding: 12
    hoverEnabled: enabled
    Accessible.role: hasSwitch ? Accessible.CheckBox : Accessible.Button
    Accessible.name: title
    Accessible.description: subtitle
    Accessible.checkable: hasSwitch
    Accessible.checked: hasSwitch && switchOn
    background: Rectangle {
        color: tile.down ? Qt.rgba(0.5, 0.5, 0.5, 0.12) : (tile.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.06) : "transparent")
        border.width: tile.visualFocus ? Theme.focusBorder : 0
        border.color: Theme.focusRing
        radius: 8
    }
    onClicked: if (hasSwitch && switchEnabled) tile.switched(!switchOn)

    contentItem: RowLayout {
        id: row
        spacing: 16
        AppIcon { name: tile.iconName; color: tile.iconColor; visible: tile.iconName !== "" }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            PlainLabel { Layout.fillWidth: true; text: tile.title; font: Theme.bodyLarge; color: tile.titleColor }
            PlainLabel {
                Layout.fillWidth: true
                visible: text !== ""
                text: tile.subtitle
                font: Theme.bodySmall
                color: Theme.textSecondary
            }
        }
        AppIcon {
            visible: tile.trailing !== "" && !tile.hasSwitch
            name: tile.trailing === "external" ? "open_in_new" : "chevron_right"
            color: Theme.textSecondary
            size: 20
        }
        AppSwitch {
            id: control
            objectName: tile.objectName + "Switch"
            visible: tile.hasSwitch
            checked: tile.switchOn
            enabled: tile.switchEnabled
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            onToggled: {
                const on = checked
                checked = Qt.binding(() => tile.switchOn)
                tile.switched(on)
            }
        }
    }
}
