import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Covers its content (its children) while `isLoading`: a 54 % black veil that takes every
// pointer event and the keyboard focus, with a card holding a spinner and `message`.
Item {
    id: root
    property bool isLoading: false
    property string message

    Rectangle {
        id: veil
        objectName: "loadingVeil"
        anchors.fill: parent
        visible: root.isLoading
        focus: root.isLoading
        color: Theme.scrim
        z: 1000
        Keys.onPressed: (event) => event.accepted = true
        Accessible.role: Accessible.Indicator
        Accessible.name: root.message

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            preventStealing: true
            onWheel: (wheel) => wheel.accepted = true
        }
        // The card and its spinner exist only while loading.
        Loader {
            anchors.centerIn: parent
            active: root.isLoading
            sourceComponent: Rectangle {
                width: Math.min(veil.width - 64, cardColumn.implicitWidth + 48)
                height: cardColumn.implicitHeight + 48
                radius: Theme.cardRadius
                color: Theme.card
                ColumnLayout {
                    id: cardColumn
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 16
                    Loader {
                        objectName: "loadingSpinner"
                        Layout.alignment: Qt.AlignHCenter
                        source: "StyledSpinner.qml"
                        onLoaded: item.color = "#1A73E8"
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: root.message !== ""
                        horizontalAlignment: Text.AlignHCenter
                        text: root.message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.bodyMedium
                        color: Theme.textPrimary
                    }
                }
            }
        }
    }
}
