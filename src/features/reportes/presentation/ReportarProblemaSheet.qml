import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The problem-report sheet. `mostrar()` opens it; `closed` tells when it has gone. The view
// model is made each time the sheet opens, so a closed sheet keeps no text.
AppBottomSheet {
    id: sheet
    objectName: "reportarProblemaSheet"
    // Replaces the view model made on each opening (tests and the gallery).
    property Component viewModel: null

    function mostrar() { open() }

    body: Component {
        ColumnLayout {
            id: form
            readonly property QtObject vm: (sheet.viewModel || defaultVm).createObject(form)
            spacing: 12
            Component { id: defaultVm; ReportarProblemaViewModel {} }
            Component.onCompleted: {
                sheet.accessibleName = vm.texts.title
                Qt.callLater(() => { if (field.field) field.field.forceActiveFocus() })
            }

            Connections {
                target: form.vm
                function onCloseRequested() { sheet.close() }
            }

            Text {
                Layout.fillWidth: true
                text: form.vm.texts.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.titleLarge
                color: Theme.textPrimary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                spacing: 8
                Repeater {
                    model: form.vm.kinds
                    delegate: AbstractButton {
                        id: chip
                        required property var modelData
                        objectName: "reporteKind_" + modelData.key
                        checkable: true
                        checked: modelData.selected
                        focusPolicy: Qt.StrongFocus
                        implicitHeight: 32
                        implicitWidth: chipRow.implicitWidth + 24
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label
                        Accessible.checked: modelData.selected
                        onClicked: form.vm.selectedKind = modelData.key
                        background: Rectangle {
                            radius: 8
                            color: chip.modelData.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.16)
                                                           : "transparent"
                            border.width: chip.modelData.selected ? 0 : 1
                            border.color: Theme.outline
                            FocusRing { active: chip.visualFocus; radius_: 8 }
                        }
                        contentItem: Row {
                            id: chipRow
                            spacing: 6
                            leftPadding: 12
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: chip.modelData.selected
                                name: "check"
                                size: 16
                                color: Theme.accent
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chip.modelData.label
                                textFormat: Text.PlainText
                                font: Theme.labelLarge
                                color: Theme.textPrimary
                            }
                        }
                    }
                }
            }

            PlainLabel {
                Layout.fillWidth: true
                text: form.vm.texts.hint
                font: Theme.bodyMedium
                color: Theme.textSecondary
            }
            TvTextInput {
                id: field
                Layout.fillWidth: true
                label: form.vm.texts.hint
                builder: Component {
                    ScrollView {
                        id: scroller
                        readonly property alias area: area
                        function forceActiveFocus() { area.forceActiveFocus() }
                        implicitHeight: Math.min(area.implicitHeight, area.font.pixelSize * 1.45 * 5 + area.topPadding + area.bottomPadding)
                        clip: true
                        // The text wraps: only the vertical bar ever shows. Both carry a name.
                        ScrollBar.vertical: ScrollBar { Accessible.name: L10n.t("Text scroll", "Desplazamiento del texto") }
                        ScrollBar.horizontal: ScrollBar {
                            policy: ScrollBar.AlwaysOff
                            Accessible.name: L10n.t("Text scroll", "Desplazamiento del texto")
                        }
                        TextArea {
                            id: area
                            objectName: "reporteText"
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            font: Theme.bodyLarge
                            color: Theme.textPrimary
                            placeholderTextColor: Theme.textSecondary
                            leftPadding: 16
                            rightPadding: 16
                            topPadding: 14
                            bottomPadding: 14
                            Accessible.name: field.label
                            background: Rectangle {
                                radius: Theme.fieldRadius
                                color: "transparent"
                                border.width: area.activeFocus ? Theme.fieldFocusBorder : 1
                                border.color: area.activeFocus ? Theme.accent : Theme.fieldBorder
                            }
                            Component.onCompleted: text = form.vm.text
                            // The limit is the view model's: what it keeps is what the field shows.
                            onTextChanged: {
                                form.vm.text = text
                                if (text !== form.vm.text) {
                                    const at = cursorPosition
                                    text = form.vm.text
                                    cursorPosition = Math.min(at, text.length)
                                }
                            }
                        }
                    }
                }
            }
            Text {
                objectName: "reporteCounter"
                Layout.alignment: Qt.AlignRight
                text: form.vm.counter
                textFormat: Text.PlainText
                font: Theme.bodySmall
                color: Theme.textSecondary
            }
            PlainLabel {
                Layout.fillWidth: true
                text: form.vm.texts.note
                font: Theme.bodySmall
                color: Theme.textSecondary
            }
            AppButton {
                objectName: "reporteSend"
                Layout.fillWidth: true
                text: form.vm.sending ? "" : form.vm.texts.send
                Accessible.name: form.vm.texts.send
                busy: form.vm.sending
                enabled: form.vm.canSend
                onClicked: form.vm.send()
            }
        }
    }
}
