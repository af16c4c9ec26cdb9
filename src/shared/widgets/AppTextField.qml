import QtQuick
import TarnekVpn
import QtQuick.Controls.Material
import QtQuick.Layouts

// Filled text field: the fill and a 1 px border at rest, 1 px error border with `errorText`,
// 2 px accent border while focused. The label sits above the field. With `reserveErrorLine`
// the error line's space is kept while there is no error, so showing one moves nothing below.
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
    property bool reserveErrorLine: false
    readonly property int borderWidth: field.activeFocus ? Theme.fieldFocusBorder : (hasError ? Theme.fieldErrorBorder : 1)
    readonly property color borderColor: hasError ? Theme.error : field.activeFocus ? Theme.accent : Theme.fieldBorder
    signal accepted()

    spacing: 6
    Layout.fillWidth: true

    // The label is the field's name: read once, with the field.
    Text {
        visible: root.label !== ""
        Accessible.ignored: true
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
        // Read by the field's own accessible interface (FieldAccessible): a text field replaces
        // `Accessible.name` and `.description` with its placeholder when a screen reader starts
        // after it was created (a password field then has no name at all).
        readonly property string spokenName: root.label !== "" ? root.label : root.placeholder
        readonly property string spokenDescription: root.hasError ? root.errorText : root.placeholder
        Accessible.name: spokenName
        Accessible.description: spokenDescription
        onAccepted: root.accepted()
        background: Rectangle {
            radius: Theme.fieldRadius
            color: Theme.fieldFill
            border.width: root.borderWidth
            border.color: root.borderColor
        }
    }
    // The error is the field's description while it shows.
    Text {
        objectName: "errorLine"
        Accessible.ignored: true
        visible: root.hasError || root.reserveErrorLine
        Layout.fillWidth: true
        Layout.minimumHeight: root.reserveErrorLine ? errorMetrics.height : 0
        text: root.errorText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.bodySmall
        color: Theme.error
    }
    FontMetrics { id: errorMetrics; font: Theme.bodySmall }
}
