import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// The code field (upper case, A-Z, 0-9 and "-", at most 32) and the redeem button. Enter does
// not submit.
ColumnLayout {
    id: root
    required property QtObject viewModel
    property alias text: field.text
    spacing: 24

    TextField {
        id: field
        objectName: "voucherField"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        font.family: "monospace"
        // The hint fits in the normal face; the code itself in the large spaced one.
        font.pixelSize: text === "" ? 16 : 22
        font.bold: text !== ""
        font.letterSpacing: text === "" ? 0 : 3
        maximumLength: 64  // the formatter cuts to 32 after filtering a paste
        placeholderText: root.viewModel.texts.placeholder
        inputMethodHints: Qt.ImhUppercaseOnly | Qt.ImhNoPredictiveText
        color: Theme.textPrimary
        Accessible.name: root.viewModel.texts.placeholder
        Component.onCompleted: text = root.viewModel.initialText
        onTextEdited: {
            const edit = root.viewModel.formatEdit(text, cursorPosition)
            if (edit.text !== text)
                text = edit.text
            cursorPosition = edit.cursor
        }
        background: Rectangle {
            radius: 16
            color: "transparent"
            border.width: field.activeFocus ? 2 : 1
            border.color: root.viewModel.fieldError !== "" ? Theme.error : (field.activeFocus ? Theme.accent : Theme.fieldBorder)
        }
    }
    PlainLabel {
        objectName: "voucherFieldError"
        Layout.fillWidth: true
        Layout.topMargin: -18
        visible: text !== ""
        text: root.viewModel.fieldError
        color: Theme.error
        font: Theme.bodySmall
    }
    AppButton {
        objectName: "voucherSubmit"
        Layout.fillWidth: true
        kind: "filled"
        text: root.viewModel.texts.submit
        onClicked: root.viewModel.submit(field.text)
    }
}
