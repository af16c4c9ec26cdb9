import QtQuick
import TarnekVpn
import QtQuick.Controls.Material
import QtQuick.Layouts

// Bottom navigation bar of the fixed kind (elevation 8): `destinations` holds
// {icon, selectedIcon, label}; choosing one emits `selected(index)`.
Rectangle {
    id: root
    property var destinations: []
    property int currentIndex: 0
    signal selected(int index)

    implicitHeight: 72
    color: Theme.navigationBackground
    Accessible.role: Accessible.PageTabList
    Accessible.name: L10n.t("Tabs", "Pestañas")

    // Elevation 8: a soft shadow above the bar.
    Rectangle {
        anchors.bottom: parent.top
        width: parent.width
        height: 6
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, Theme.dark ? 0.35 : 0.10) }
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0
        // Counted, not listed: the destinations are handed out anew on every navigation, and
        // new delegates in the bar's layout while it is hidden (pages over the shell) would leave
        // it holding the removed ones until the next resize.
        Repeater {
            model: root.destinations.length
            delegate: AbstractButton {
                id: tab
                required property int index
                readonly property var modelData: root.destinations[index] || ({})
                readonly property bool current: index === root.currentIndex
                readonly property color tint: current ? Theme.navigationSelected : Theme.navigationUnselected
                Layout.fillWidth: true
                Layout.fillHeight: true
                focusPolicy: Qt.StrongFocus
                checkable: false
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: current
                // Reported by the tab's own interface (ItemAccessible): Qt Quick would say "button".
                readonly property int accessibleRole: Accessible.PageTab
                onClicked: root.selected(index)

                background: Rectangle {
                    // The focus overlay: accent at 40 % while focused.
                    color: Theme.resalteDeFocoEnPestana(tab.visualFocus, Theme.accent)
                }
                contentItem: ColumnLayout {
                    spacing: 4
                    Item { Layout.fillHeight: true }
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 56
                        implicitHeight: 30
                        radius: 15
                        color: tab.current ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.14) : "transparent"
                        AppIcon {
                            anchors.centerIn: parent
                            name: tab.current ? tab.modelData.selectedIcon : tab.modelData.icon
                            color: tab.tint
                        }
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: tab.modelData.label
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: tab.current ? Font.DemiBold : Font.Medium
                        color: tab.tint
                        elide: Text.ElideRight
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }
    }
}
