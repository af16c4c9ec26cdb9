import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Material
import TarnekVpn

// Deleting the account: the request form with its confirmation address, or the scheduled
// deletion with its cancel button; the last failure shows in a red card above either.
Rectangle {
    id: root
    objectName: "deleteAccountScreen"
    required property QtObject viewModel
    signal back()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: viewModel.title

    // One point of the form: a bullet and its text, both in the point's colour.
    component Punto: RowLayout {
        id: punto
        property string text
        property string tint
        readonly property color shade: tint !== "" ? tint : Theme.textPrimary
        Layout.fillWidth: true
        spacing: 0
        Text {
            Layout.alignment: Qt.AlignTop
            Accessible.ignored: true
            text: "•  "
            textFormat: Text.PlainText
            font: Theme.bodyMedium
            color: punto.shade
        }
        PlainLabel {
            Layout.fillWidth: true
            text: punto.text
            color: punto.shade
        }
    }

    // The last failure: its text in red on a red-tinted card.
    component AvisoError: Rectangle {
        id: aviso
        property string text
        property color red: root.viewModel.errorColor
        Layout.fillWidth: true
        implicitHeight: label.implicitHeight + 32
        radius: Theme.cardRadius
        color: Qt.rgba(red.r, red.g, red.b, 0.10)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        PlainLabel {
            id: label
            objectName: "deleteAccountErrorText"
            anchors.fill: parent
            anchors.margins: 16
            Accessible.ignored: true
            text: aviso.text
            color: aviso.red
        }
    }

    // The request: what happens, the address to type and the delete button.
    component Formulario: ColumnLayout {
        spacing: 12
        PlainLabel {
            Layout.fillWidth: true
            text: root.viewModel.intro
        }
        Repeater {
            model: root.viewModel.points
            delegate: Punto {
                required property var modelData
                text: modelData.text
                tint: modelData.color
            }
        }
        TvTextInput {
            id: input
            Layout.fillWidth: true
            Layout.topMargin: 8
            label: root.viewModel.confirmPrompt
            keyboardType: TvKeyboardModel.Email
            controller: input.field ? input.field.field : null
            builder: Component {
                AppTextField {
                    label: root.viewModel.confirmPrompt
                    placeholder: root.viewModel.emailHint
                    field.objectName: "deleteAccountEmail"
                    field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Component.onCompleted: text = root.viewModel.email
                    onTextChanged: root.viewModel.email = text
                    onAccepted: root.viewModel.submit()
                }
            }
        }
        AppButton {
            objectName: "deleteAccountSubmit"
            Layout.fillWidth: true
            Layout.topMargin: 4
            kind: "filled"
            text: root.viewModel.submitLabel
            enabled: root.viewModel.canSubmit
            busy: root.viewModel.busy
            onClicked: root.viewModel.submit()
        }
    }

    // The scheduled deletion: its date and the cancel button.
    component Programado: AppCard {
        ColumnLayout {
            anchors.fill: parent
            spacing: 12
            PlainLabel {
                objectName: "deleteAccountScheduledTitle"
                Layout.fillWidth: true
                text: root.viewModel.scheduledTitle
                font: Theme.titleMedium
            }
            PlainLabel {
                Layout.fillWidth: true
                text: root.viewModel.scheduledText
                color: Theme.textSecondary
            }
            AppButton {
                objectName: "deleteAccountCancel"
                Layout.fillWidth: true
                Layout.topMargin: 4
                kind: "filled"
                text: root.viewModel.cancelLabel
                enabled: root.viewModel.canCancel
                busy: root.viewModel.busy
                onClicked: root.viewModel.cancel()
            }
        }
    }

    AppTopBar {
        id: bar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        title: root.viewModel.title
        showBack: true
        onBack: root.back()
    }

    BusyIndicator {
        objectName: "deleteAccountLoading"
        anchors.centerIn: flick
        running: visible
        visible: root.viewModel.view === "loading"
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: root.viewModel.view !== "loading"
        contentHeight: body.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: PageScrollBar {}

        ColumnLayout {
            id: body
            x: (flick.width - width) / 2
            y: 16
            width: Math.min(flick.width - 32, 560)
            spacing: 16

            AvisoError {
                objectName: "deleteAccountError"
                visible: root.viewModel.errorText !== ""
                text: root.viewModel.errorText
            }
            Formulario {
                objectName: "deleteAccountForm"
                Layout.fillWidth: true
                visible: root.viewModel.view === "form"
            }
            Programado {
                objectName: "deleteAccountScheduled"
                Layout.fillWidth: true
                visible: root.viewModel.view === "scheduled"
            }
        }
    }
}
