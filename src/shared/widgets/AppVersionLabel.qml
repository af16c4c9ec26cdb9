import QtQuick
import TarnekVpn

// "v1.4.2 (57)"; an empty 16 px space while the version is unknown.
Item {
    id: root
    property string prefix: "v"
    property var info: AppInfo
    readonly property string label: info && info.ready ? AppInfo.label(prefix, info.version, info.buildNumber) : ""

    implicitWidth: versionText.implicitWidth
    implicitHeight: label === "" ? 16 : versionText.implicitHeight

    Text {
        id: versionText
        anchors.horizontalCenter: parent.horizontalCenter
        visible: root.label !== ""
        text: root.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        font.family: Theme.fontFamily
        font.pixelSize: 11
        color: Theme.mutedGrey
        Accessible.role: Accessible.StaticText
        Accessible.name: root.label
    }
}
