import QtQuick
import QtQuick.Layouts
import QtQuick.Controls
import QtQuick.Controls.Material
import TarnekVpn

// Manual payment: plan and method, then the instructions with the reference and the proof upload.
Rectangle {
    id: root
    objectName: "manualPaymentScreen"
    required property QtObject viewModel
    property bool showBack: true
    signal back()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    Connections {
        target: root.viewModel
        function onStatusDialogRequested() { statusDialog.open() }
    }
    // A status asked for before the page was built shows as soon as it is.
    Component.onCompleted: if (viewModel.statusDialog.title) statusDialog.open()

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        showBack: root.showBack
        onBack: root.back()
    }

    LoadingOverlay {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        isLoading: root.viewModel.loading
        message: root.viewModel.processingLabel

        Flickable {
            id: flick
            objectName: "manualPaymentBody"
            anchors.fill: parent
            contentHeight: column.implicitHeight + 32
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: flick.width - 32
                spacing: 12

                // ---- choosing
                PlainLabel {
                    visible: root.viewModel.phase === "choosing"
                    Layout.fillWidth: true
                    text: root.viewModel.heading
                    font: Theme.titleMedium
                }
                PlainLabel {
                    visible: root.viewModel.phase === "choosing"
                    Layout.fillWidth: true
                    text: root.viewModel.subheading
                    color: Theme.textSecondary
                    font: Theme.bodyMedium
                }
                ProgressBar {
                    objectName: "plansLoading"
                    visible: root.viewModel.phase === "choosing" && root.viewModel.plansState === "loading"
                    Layout.fillWidth: true
                    indeterminate: true
                }
                PlainLabel {
                    objectName: "plansError"
                    visible: root.viewModel.phase === "choosing" && root.viewModel.plansState === "error"
                    Layout.fillWidth: true
                    text: root.viewModel.plansErrorText
                    color: Theme.error
                }
                ColumnLayout {
                    visible: root.viewModel.phase === "choosing" && root.viewModel.plansState === "list"
                    Layout.fillWidth: true
                    spacing: 4
                    PlainLabel { text: root.viewModel.planLabel; color: Theme.textSecondary; font: Theme.bodySmall }
                    ComboBox {
                        id: planBox
                        objectName: "planChooser"
                        Layout.fillWidth: true
                        model: root.viewModel.planOptions
                        textRole: "text"
                        valueRole: "id"
                        // Read again once the items exist.
                        currentIndex: count > 0 ? indexOfValue(root.viewModel.selectedPlanId) : -1
                        displayText: currentIndex < 0 ? root.viewModel.planPlaceholder : currentText
                        Accessible.name: root.viewModel.planLabel
                        onActivated: (index) => root.viewModel.selectPlan(valueAt(index))
                    }
                }
                Repeater {
                    model: root.viewModel.phase === "choosing" ? root.viewModel.methods : []
                    RadioButton {
                        required property var modelData
                        objectName: "method_" + modelData.key
                        Layout.fillWidth: true
                        text: modelData.label
                        Accessible.name: modelData.label
                        checked: root.viewModel.selectedMethod === modelData.key
                        onClicked: root.viewModel.selectMethod(modelData.key)
                    }
                }
                AppButton {
                    objectName: "requestInstructions"
                    visible: root.viewModel.phase === "choosing"
                    Layout.fillWidth: true
                    kind: "filled"
                    text: root.viewModel.requestLabel
                    enabled: root.viewModel.canRequest
                    onClicked: root.viewModel.requestInstructions()
                }

                // ---- instructions
                RowLayout {
                    visible: root.viewModel.phase === "instructions"
                    Layout.fillWidth: true
                    spacing: 8
                    AppIcon { name: "info"; color: Theme.accent }
                    PlainLabel {
                        Layout.fillWidth: true
                        text: root.viewModel.instructionsTitle
                        font: Theme.titleMedium
                    }
                }
                AppCard {
                    objectName: "instructionsCard"
                    visible: root.viewModel.phase === "instructions"
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: root.viewModel.instructionRows
                            RowLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                Layout.minimumHeight: 40
                                spacing: 8
                                PlainLabel {
                                    text: modelData.label
                                    color: Theme.textSecondary
                                }
                                PlainLabel {
                                    objectName: "instructionValue" + index
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignRight
                                    text: modelData.value
                                    font: Theme.titleSmall
                                    wrapMode: Text.WrapAnywhere
                                }
                                // Kept in place on every row, so the values line up.
                                ToolButton {
                                    objectName: "copy" + index
                                    enabled: modelData.copyable
                                    opacity: enabled ? 1 : 0
                                    Accessible.ignored: !enabled
                                    Accessible.name: root.viewModel.copyLabel + ": " + modelData.label
                                    ToolTip.visible: hovered
                                    ToolTip.text: root.viewModel.copyLabel
                                    contentItem: Item {
                                        AppIcon { anchors.centerIn: parent; name: "content_copy"; size: 20; color: Theme.accent }
                                    }
                                    onClicked: root.viewModel.copy(modelData.value)
                                }
                            }
                        }
                    }
                }
                PlainLabel {
                    visible: root.viewModel.phase === "instructions"
                    Layout.fillWidth: true
                    text: root.viewModel.includeReferenceText
                    color: Theme.textSecondary
                    font: Theme.bodyMedium
                }
                AppButton {
                    objectName: "uploadProof"
                    visible: root.viewModel.phase === "instructions"
                    Layout.fillWidth: true
                    kind: "filled"
                    iconName: "upload"
                    text: root.viewModel.uploadLabel
                    onClicked: root.viewModel.submitProof()
                }
            }
        }
    }

    PaymentStatusDialog {
        id: statusDialog
        objectName: "paymentStatusDialog"
        parent: root
        content: root.viewModel.statusDialog
        onClosed: root.viewModel.closeStatusDialog()
    }
}
