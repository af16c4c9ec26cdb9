import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

// A text field whose text belongs to a view model: every edit goes to `value`'s owner through
// `edited`, and the field shows what the owner kept (filtered, upper-cased, ...).
AppTextField {
    id: root
    property string value
    property bool secret: false
    property bool revealed: false
    property bool showEye: secret
    property string eyeTooltip
    property bool centred: false
    property real spacing: 0
    signal edited(string text)
    signal eyeToggled()

    text: value
    echoMode: secret && !revealed ? TextInput.Password : TextInput.Normal
    field.horizontalAlignment: centred ? TextInput.AlignHCenter : TextInput.AlignLeft
    field.font.letterSpacing: spacing
    field.rightPadding: showEye ? 52 : 16

    Connections {
        target: root.field
        function onTextEdited() {
            const cursor = root.field.cursorPosition
            root.edited(root.field.text)
            root.field.text = Qt.binding(() => root.value)
            root.field.cursorPosition = Math.min(cursor, root.field.length)
        }
    }

    ToolButton {
        id: eye
        objectName: "eyeButton"
        parent: root.field
        visible: root.showEye
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        focusPolicy: Qt.TabFocus
        Accessible.name: root.eyeTooltip
        ToolTip.visible: hovered
        ToolTip.text: root.eyeTooltip
        contentItem: SignInIcon {
            name: root.revealed ? "visibility_off" : "visibility"
            color: Theme.textSecondary
            size: 22
        }
        onClicked: root.eyeToggled()
    }
}
