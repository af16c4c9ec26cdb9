import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 800

    component FakePayment: QtObject {
        property string title: "Pago manual"
        property string backLabel: "Atrás"
        property string processingLabel: "Procesando..."
        property bool loading: false
        property string phase: "choosing"
        property string heading: "Selecciona tu método de pago"
        property string subheading: "Un administrador verificará tu pago manualmente."
        property string plansState: "list"
        property string plansErrorText: "No pudimos cargar tu suscripción."
        property string planLabel: "Plan"
        property string planPlaceholder: "Elige un plan"
        property var planOptions: [{ id: "plan_r12", text: "Recarga 12 GB — $4.99" }, { id: "plan_r36", text: "Recarga 36 GB — $9.99" }]
        property string selectedPlanId: ""
        property var methods: [{ key: "bank_transfer", label: "Transferencia (Zelle / Wise / banco)" },
                               { key: "crypto_manual", label: "Criptomonedas" },
                               { key: "cash", label: "Efectivo" }, { key: "other", label: "Otro método" }]
        property string selectedMethod: "bank_transfer"
        property string requestLabel: "Solicitar instrucciones de pago"
        property bool canRequest: selectedPlanId !== ""
        property string instructionsTitle: "Instrucciones de pago"
        property var instructionRows: [{ label: "Banco", value: "Banco <i>Uno</i>", copyable: false },
                                       { label: "Referencia", value: "TNK-ABC123", copyable: true }]
        property string includeReferenceText: "Incluye la referencia en tu pago para que podamos identificarlo."
        property string uploadLabel: "Subir comprobante"
        property string copyLabel: "Copiar"
        property var statusDialog: ({})
        property var calls: []
        signal statusDialogRequested()
        function selectPlan(id) { selectedPlanId = id; calls = calls.concat(["plan " + id]) }
        function selectMethod(key) { selectedMethod = key; calls = calls.concat(["method " + key]) }
        function requestInstructions() { calls = calls.concat(["request"]) }
        function copy(value) { calls = calls.concat(["copy " + value]) }
        function submitProof() { calls = calls.concat(["submit"]) }
        function closeStatusDialog() { calls = calls.concat(["closeDialog"]) }
    }

    Component {
        id: earlyComponent
        ManualPaymentScreen {
            anchors.fill: parent
            viewModel: FakePayment { statusDialog: ({ title: "Estado de tu pago", lines: ["Estado: Pendiente"], okLabel: "OK" }) }
        }
    }
    Component {
        id: paymentComponent
        ManualPaymentScreen { anchors.fill: parent; viewModel: FakePayment {} }
    }

    TestCase {
        name: "ManualPaymentPage"
        when: windowShown

        function open() {
            const screen = createTemporaryObject(paymentComponent, root)
            verify(screen)
            waitForRendering(screen)
            return screen
        }

        function test_choosing_then_request() {
            const screen = open()
            const request = findChild(screen, "requestInstructions")
            verify(!request.enabled, "no plan chosen yet")
            mouseClick(findChild(screen, "method_crypto_manual"))
            compare(screen.viewModel.selectedMethod, "crypto_manual")
            verify(!request.enabled, "still no plan")
            const chooser = findChild(screen, "planChooser")
            chooser.currentIndex = 1
            chooser.activated(1)
            compare(screen.viewModel.selectedPlanId, "plan_r36")
            verify(request.enabled)
            mouseClick(request)
            compare(screen.viewModel.calls, ["method crypto_manual", "plan plan_r36", "request"])
        }

        function test_instructions_copy_and_upload() {
            const screen = open()
            screen.viewModel.phase = "instructions"
            waitForRendering(screen)
            verify(!findChild(screen, "requestInstructions").visible)
            compare(findChild(screen, "instructionValue0").textFormat, Text.PlainText)
            verify(!findChild(screen, "copy0").enabled)
            mouseClick(findChild(screen, "copy1"))
            mouseClick(findChild(screen, "uploadProof"))
            compare(screen.viewModel.calls, ["copy TNK-ABC123", "submit"])
        }

        function test_loading_covers_the_page() {
            const screen = open()
            screen.viewModel.loading = true
            const veil = findChild(screen, "loadingVeil")
            verify(veil.visible)
            mouseClick(findChild(screen, "method_cash"))
            compare(screen.viewModel.calls, [], "the veil takes the clicks")
        }

        function test_status_dialog() {
            const screen = open()
            const dialog = findChild(screen, "paymentStatusDialog")
            verify(!dialog.visible, "nothing asked for yet")
            screen.viewModel.statusDialog = { title: "Estado de tu pago", okLabel: "OK",
                                              lines: ["Plan: —", "Monto: —", "Estado: En revisión", "requested: 1 jun 2025"] }
            screen.viewModel.statusDialogRequested()
            tryCompare(dialog, "opened", true)
            const lines = findChild(dialog, "statusLines")
            const texts = []
            for (let i = 0; i < lines.children.length; ++i) {
                if (lines.children[i].objectName.startsWith("statusLine")) {
                    texts.push(lines.children[i].text)
                    compare(lines.children[i].textFormat, Text.PlainText)
                }
            }
            compare(texts, ["Plan: —", "Monto: —", "Estado: En revisión", "requested: 1 jun 2025"])
            mouseClick(findChild(dialog, "statusOk"))
            tryCompare(dialog, "visible", false)
            compare(screen.viewModel.calls, ["closeDialog"])
        }

        function test_a_status_asked_for_before_the_page_opens_on_it() {
            const screen = createTemporaryObject(paymentComponent, root, {})
            verify(screen)
            screen.destroy()
            const early = createTemporaryObject(earlyComponent, root)
            tryCompare(findChild(early, "paymentStatusDialog"), "opened", true)
        }
    }
}
