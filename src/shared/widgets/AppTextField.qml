import QtQuick
import TarnekVpn
import QtQuick.Controls.Material
import QtQuick.Layouts

// Filled text field: no border at rest, 1 px error border with `errorText`, 2 px accent
// border while focused. The label sits above the field.
ColumnLayout {
    id: root
    property alias text: field.text
    property alias field: field
    property string label
    property string placeholder
    property string errorText
    property alias echoMode: field.echoMode
    property alias readOnly: field.readOnly
    property alias maximumLength: field.maximumLength
    readonly property bool hasError: errorText !== ""
    readonly property int borderWidth: field.activeFocus ? Theme.fieldFocusBorder : (hasError ? Theme.fieldErrorBorder : 0)
    signal accepted()

    spacing: 6
    Layout.fillWidth: true

    Text {
        visible: root.label !== ""
        text: root.label
        textFormat: Text.PlainText
        font: Theme.labelMedium
        color: root.hasError ? Theme.error : Theme.textSecondary
    }
    TextField {
        id: field
        Layout.fillWidth: true
        implicitHeight: 52
        leftPadding: 16
        rightPadding: 16
        placeholderText: root.placeholder
        font: Theme.bodyLarge
        color: Theme.textPrimary
        placeholderTextColor: Theme.textSecondary
        selectByMouse: true
        Accessible.name: root.label !== "" ? root.label : root.placeholder
        onAccepted: root.accepted()
        background: Rectangle {
            radius: Theme.fieldRadius
            color: Theme.fieldFill
            border.width: root.borderWidth
            border.color: root.hasError ? Theme.error : Theme.accent
        }
    }
    Text {
        visible: root.hasError
        Layout.fillWidth: true
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.bodySmall
        color: Theme.error
    }
}
