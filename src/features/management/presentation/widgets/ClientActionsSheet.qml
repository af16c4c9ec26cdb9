import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Actions on one client: rename, data limit, share, revoke. `shareRequested(client)` asks the
// screen for the share sheet once this one has closed.
AppBottomSheet {
    id: sheet
    objectName: "clientActionsSheet"
    property ClientActionsViewModel viewModel: ClientActionsViewModel {}
    signal shareRequested(var client)

    accessibleName: viewModel.client.displayName || ""
    // `closesOnRevoke`: the detail page to close after a revocation, or null.
    function show(client, closesOnRevoke) {
        viewModel.client = client
        viewModel.closesOnRevoke = closesOnRevoke || null
        open()
    }
    function closeAll() {
        prompt.close()
        confirm.close()
        close()
    }
    function choose(key) {
        if (key === "rename") {
            prompt.ask("rename", viewModel.renameTitle, viewModel.nameLabel, viewModel.renameInitial, false)
        } else if (key === "limit") {
            prompt.ask("limit", viewModel.limitTitle, viewModel.limitLabel, viewModel.limitInitial, true)
        } else if (key === "share") {
            const client = viewModel.client
            close()
            shareRequested(client)
        } else if (key === "revoke") {
            confirm.open()
        }
    }
    Connections {
        target: sheet.viewModel
        function onCloseRequested() { sheet.close() }
    }

    body: Component {
        ColumnLayout {
            spacing: 0
            Repeater {
                model: sheet.viewModel.entries
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 0
                    Rectangle {
                        visible: modelData.key === "revoke"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 1
                        Layout.topMargin: 4
                        Layout.bottomMargin: 4
                        color: Theme.outline
                        opacity: 0.5
                    }
                    ItemDelegate {
                        objectName: "action_" + modelData.key
                        Layout.fillWidth: true
                        enabled: !sheet.viewModel.busy
                        Accessible.name: modelData.text
                        onClicked: sheet.choose(modelData.key)
                        contentItem: RowLayout {
                            spacing: 16
                            AppIcon {
                                name: modelData.icon
                                color: modelData.danger ? "#E53935" : Theme.textSecondary
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 2
                                Text {
                                    Layout.fillWidth: true
                                    text: modelData.text
                                    textFormat: Text.PlainText
                                    font: Theme.bodyLarge
                                    color: modelData.danger ? "#E53935" : Theme.textPrimary
                                }
                                Text {
                                    visible: modelData.subtitle !== ""
                                    Layout.fillWidth: true
                                    text: modelData.subtitle
                                    textFormat: Text.PlainText
                                    font: Theme.bodySmall
                                    color: Theme.mutedGrey
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    TextPromptDialog {
        id: prompt
        onAnswered: (purpose, text) => {
            if (purpose === "rename") sheet.viewModel.rename(text)
            else sheet.viewModel.setLimit(text)
        }
    }

    ConfirmDialog {
        id: confirm
        title: sheet.viewModel.revokeTitle
        message: sheet.viewModel.revokeQuestion
        onConfirmed: sheet.viewModel.revoke()
    }

    // One text field with Cancel and Save; Save answers the text exactly as typed.
    component TextPromptDialog: Dialog {
        id: dialog
        FocusReturn { popup: dialog }
        property string purpose
        property string label
        property bool numeric: false
        signal answered(string purpose, string text)
        function ask(what, title, label, initial, numeric) {
            dialog.purpose = what
            dialog.title = title
            dialog.label = label
            dialog.numeric = numeric
            promptField.text = initial
            open()
        }
        parent: Overlay.overlay
        objectName: "textPrompt"
        modal: true
        Overlay.modal: ModalScrim {}
        anchors.centerIn: Overlay.overlay
        width: Math.min(parent ? parent.width - 48 : 360, 400)
        padding: 24
        topPadding: 8
        background: Rectangle { color: Theme.card; radius: 28 }
        header: Text {
            text: dialog.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            bottomPadding: 8
            font: Theme.titleLarge
            color: Theme.textPrimary
        }
        onOpened: promptField.field.forceActiveFocus()
        AppTextField {
            id: promptField
            objectName: "promptField"
            width: parent.width
            label: dialog.label
            field.Accessible.name: dialog.label
            field.inputMethodHints: dialog.numeric ? Qt.ImhDigitsOnly : Qt.ImhNone
            onAccepted: saveButton.clicked()
        }
        footer: DialogButtons {
            AppButton {
                objectName: "promptCancel"
                kind: "text"
                text: sheet.viewModel.cancelLabel
                onClicked: dialog.close()
            }
            AppButton {
                id: saveButton
                objectName: "promptSave"
                kind: "text"
                text: sheet.viewModel.saveLabel
                onClicked: {
                    const text = promptField.text
                    dialog.close()
                    dialog.answered(dialog.purpose, text)
                }
            }
        }
    }

    // Asks before revoking; only the red button answers yes.
    component ConfirmDialog: Dialog {
        id: ask
        FocusReturn { popup: ask }
        property string message
        signal confirmed()
        parent: Overlay.overlay
        objectName: "revokeConfirm"
        modal: true
        Overlay.modal: ModalScrim {}
        anchors.centerIn: Overlay.overlay
        width: Math.min(parent ? parent.width - 48 : 360, 400)
        padding: 24
        topPadding: 8
        background: Rectangle { color: Theme.card; radius: 28 }
        header: Text {
            text: ask.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            leftPadding: 24
            rightPadding: 24
            topPadding: 24
            bottomPadding: 8
            font: Theme.titleLarge
            color: Theme.textPrimary
        }
        ColumnLayout {
            width: parent.width
            PlainLabel { Layout.fillWidth: true; text: ask.message }
        }
        footer: DialogButtons {
            AppButton {
                objectName: "revokeCancel"
                kind: "text"
                text: sheet.viewModel.cancelLabel
                onClicked: ask.close()
            }
            Button {
                objectName: "revokeYes"
                text: sheet.viewModel.revokeLabel
                flat: true
                font: Theme.labelLarge
                Material.foreground: "#E53935"
                Accessible.name: text
                onClicked: {
                    ask.close()
                    ask.confirmed()
                }
            }
        }
    }
}
