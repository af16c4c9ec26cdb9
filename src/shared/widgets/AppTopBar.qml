import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

// App bar: elevation 0, centred title, optional back button.
ToolBar {
    id: root
    property string title
    property bool showBack: false
    signal back()

    Material.elevation: 0
    implicitHeight: 56
    background: Rectangle { color: Theme.appBarBackground }

    ToolButton {
        id: backButton
        visible: root.showBack
        anchors.left: parent.left
        anchors.leftMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: L10n.t("Back", "Atrás")
        contentItem: AppIcon { name: "arrow_back"; color: Theme.appBarForeground }
        onClicked: root.back()
    }
    Text {
        anchors.centerIn: parent
        width: parent.width - 2 * 56
        horizontalAlignment: Text.AlignHCenter
        text: root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.titleLarge
        color: Theme.appBarForeground
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
