import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A new access code: the client's name and the code's data. `created(result)` carries the
// new code; dismissing the sheet yields nothing.
AppBottomSheet {
    id: sheet
    objectName: "createClientSheet"
    property CreateClientViewModel viewModel: CreateClientViewModel {}
    signal created(var result)

    accessibleName: viewModel.title
    function show() {
        viewModel.reset()
        open()
    }
    Connections {
        target: sheet.viewModel
        function onCreated(result) {
            sheet.close()
            sheet.created(result)
        }
    }

    body: Component {
        ColumnLayout {
            spacing: 16
            Connections {
                target: sheet
                function onAboutToShow() { nameField.text = "" }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.title
                    textFormat: Text.PlainText
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.titleLarge.pixelSize
                    font.weight: Font.Bold
                    color: Theme.textPrimary
                }
                Text {
                    Layout.fillWidth: true
                    text: sheet.viewModel.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.bodyMedium
                    color: Theme.mutedGrey
                }
            }
            AppTextField {
                id: nameField
                objectName: "clientNameField"
                label: sheet.viewModel.nameLabel
                placeholder: sheet.viewModel.nameHint
                field.Accessible.name: sheet.viewModel.nameLabel
                onAccepted: sheet.viewModel.submit(nameField.text)
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: sheet.viewModel.dataLabel
                    textFormat: Text.PlainText
                    font: Theme.labelMedium
                    color: Theme.textSecondary
                }
                ComboBox {
                    id: dataChoice
                    objectName: "dataChoice"
                    Layout.fillWidth: true
                    model: sheet.viewModel.choices
                    textRole: "text"
                    currentIndex: sheet.viewModel.selectedIndex
                    Accessible.name: sheet.viewModel.dataLabel
                    // The combo box reads out its choice: its text field is not a field of its own.
                    AccessibleKeeper { item: dataChoice.contentItem; ignored: true }
                    onActivated: (index) => sheet.viewModel.selectedGb = sheet.viewModel.choices[index].gb
                }
            }
            AppButton {
                objectName: "createClientButton"
                text: sheet.viewModel.buttonText
                iconName: "add"
                busy: sheet.viewModel.busy
                onClicked: sheet.viewModel.submit(nameField.text)
            }
        }
    }
}
