import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 760

    component FakeDeletion: QtObject {
        property string title: "Eliminar mi cuenta"
        property string backLabel: "Atrás"
        property string view: "form"
        property bool busy: false
        property string errorText: ""
        property string errorColor: "#E53935"
        property string email: ""
        property string intro: "Puedes pedir que borremos tu cuenta y tus datos personales. Esto es lo que ocurre:"
        property var points: [
            { text: "Tu cuenta se elimina de forma permanente pasados 30 días. Te lo confirmamos por correo.", color: "" },
            { text: "Los gigas que te queden se pierden. No hay devolución por saldo sin usar.", color: "#E53935" }]
        property string confirmPrompt: "Para confirmar, escribe el correo de tu cuenta"
        property string emailHint: "nombre@ejemplo.com"
        property string submitLabel: "Eliminar mi cuenta"
        readonly property bool canSubmit: !busy && email.trim() !== ""
        property string scheduledTitle: "Tu cuenta se eliminará el 05/03/2025"
        property string scheduledText: "Hasta esa fecha no cambia nada."
        property string cancelLabel: "Cancelar la eliminación"
        readonly property bool canCancel: !busy
        property int submits: 0
        property int cancels: 0
        function submit() { submits++ }
        function cancel() { cancels++ }
    }

    Component {
        id: pageComponent
        DeleteAccountScreen { anchors.fill: parent; viewModel: FakeDeletion {} }
    }

    TestCase {
        name: "DeleteAccountPage"
        when: windowShown

        function open() {
            const screen = createTemporaryObject(pageComponent, root)
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function test_each_view_shows_only_its_part() {
            const screen = open()
            const rows = [
                { view: "loading", error: "", shown: ["deleteAccountLoading"] },
                { view: "none", error: "Error de conexión.", shown: ["deleteAccountError"] },
                { view: "form", error: "", shown: ["deleteAccountForm"] },
                { view: "form", error: "Ese correo no es el de tu cuenta.", shown: ["deleteAccountError", "deleteAccountForm"] },
                { view: "scheduled", error: "", shown: ["deleteAccountScheduled"] },
            ]
            const parts = ["deleteAccountLoading", "deleteAccountError", "deleteAccountForm", "deleteAccountScheduled"]
            for (const row of rows) {
                screen.viewModel.view = row.view
                screen.viewModel.errorText = row.error
                for (const part of parts) {
                    compare(findChild(screen, part).visible, row.shown.indexOf(part) >= 0, row.view + " " + part)
                }
            }
        }

        function test_service_text_is_plain() {
            const screen = open()
            screen.viewModel.errorText = "<b>no</b>"
            const label = findChild(screen, "deleteAccountErrorText")
            compare(label.textFormat, Text.PlainText)
            compare(label.text, "<b>no</b>")
        }

        function test_typing_enables_the_button() {
            const screen = open()
            const field = findChild(screen, "deleteAccountEmail")
            const button = findChild(screen, "deleteAccountSubmit")
            verify(!button.enabled)
            field.forceActiveFocus()
            keyClick(Qt.Key_Space)
            compare(screen.viewModel.email, " ")
            verify(!button.enabled, "blanks only")
            keyClick(Qt.Key_A)
            compare(screen.viewModel.email, " a")
            verify(button.enabled)
            mouseClick(button)
            compare(screen.viewModel.submits, 1)
            keyClick(Qt.Key_Return)
            compare(screen.viewModel.submits, 2, "Return in the field submits too")
            screen.viewModel.busy = true
            verify(!button.enabled)
            compare(field.text, " a", "the typed text stays")
        }

        function test_cancel_button_follows_busy() {
            const screen = open()
            screen.viewModel.view = "scheduled"
            compare(findChild(screen, "deleteAccountScheduledTitle").text, "Tu cuenta se eliminará el 05/03/2025")
            const cancel = findChild(screen, "deleteAccountCancel")
            mouseClick(cancel)
            compare(screen.viewModel.cancels, 1)
            screen.viewModel.busy = true
            verify(!cancel.enabled)
        }
    }
}
