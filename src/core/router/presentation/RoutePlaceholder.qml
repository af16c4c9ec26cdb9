import QtQuick
import TarnekVpn
import QtQuick.Layouts

// Stand-in page for a screen that is not built yet: shows the route's name and parameters.
Rectangle {
    id: root
    property var page: ({})
    readonly property string routeName: page && page.name ? page.name : ""

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: routeName

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 8
        Text {
            objectName: "routeName"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.routeName
            textFormat: Text.PlainText
            font: Theme.titleLarge
            color: Theme.textPrimary
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.page && root.page.location ? root.page.location : ""
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font: Theme.bodyMedium
            color: Theme.textSecondary
        }
    }
}
