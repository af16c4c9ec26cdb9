import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 800

    component FakeSettings: QtObject {
        property var texts: ({
            title: "Ajustes", general: "General", vpn: "VPN", transport: "Transporte", information: "Información",
            invite: "Invitar", account: "Cuenta", language: "Idioma", appearance: "Apariencia", system: "Sistema",
            light: "Claro", dark: "Oscuro", autoConnect: "Auto-conectar", autoConnectHint: "Conecta sola",
            autoUpgrade: "Mejorar transporte", autoUpgradeHint: "Prueba", showDetails: "Mostrar detalles",
            showDetailsHint: "Insignia", transportNote: "Nota", version: "Versión", checkUpdates: "Buscar actualizaciones",
            terms: "Términos", privacy: "Privacidad", privacyHint: "No-Log", report: "Reportar un problema",
            reportHint: "Cuéntanos", inviteTitle: "Invita", inviteText: "5 GB", yourCode: "Tu código",
            shareWhatsApp: "Compartir por WhatsApp", copyLink: "Copiar enlace", logOut: "Cerrar sesión",
            deleteAccount: "Eliminar mi cuenta", deleteAccountHint: "Borra tu cuenta" })
        property string languageName: "Español"
        property string selectedLanguage: ""
        property string themeMode: "system"
        property string themeName: "Sistema"
        property bool autoConnect: false
        property bool autoUpgradeTransport: true
        property bool showTransportDetails: true
        property string versionText: "1.4.2 (57)"
        property bool showInvite: false
        property string referralCode: "<b>DEMO01</b>"
        property string conversionLine: "Todavía no ha pagado ninguna."
        property var calls: []
        signal navigationRequested(string location)
        function note(call) { calls = calls.concat([call]) }
        function chooseLanguage(code) { note("language " + code) }
        function chooseTheme(mode) { note("theme " + mode) }
        function setAutoConnect(on) { autoConnect = on; note("autoConnect " + on) }
        function setAutoUpgradeTransport(on) { note("upgrade " + on) }
        function setShowTransportDetails(on) { note("details " + on) }
        function checkForUpdates() { note("check") }
        function openTerms() { note("terms") }
        function openPrivacy() { note("privacy") }
        function copyLink() { note("copy") }
        function shareOnWhatsApp() { note("whatsapp") }
        function logout() { note("logout") }
    }

    Component {
        id: screenComponent
        SettingsScreen {
            anchors.fill: parent
            viewModel: FakeSettings {}
            property var pushed: []
            onPush: (location) => pushed = pushed.concat([location])
        }
    }

    TestCase {
        name: "SettingsScreen"
        when: windowShown

        function open() {
            const screen = createTemporaryObject(screenComponent, root)
            verify(screen)
            waitForRendering(screen)
            return screen
        }
        function reveal(screen, name) {
            const body = findChild(screen, "settingsBody")
            const item = findChild(screen, name)
            verify(item, name)
            const y = item.mapToItem(body.contentItem, 0, 0).y
            body.contentY = Math.max(0, Math.min(y - 8, body.contentHeight - body.height))
            waitForRendering(screen)
            return item
        }
        function topOf(screen, name) {
            const body = findChild(screen, "settingsBody")
            return findChild(screen, name).mapToItem(body.contentItem, 0, 0).y
        }

        function test_sectionsInOrderAndInviteOnlyWithACode() {
            const screen = open()
            const vm = screen.viewModel
            verify(!findChild(screen, "sectionInvite").visible)
            verify(!findChild(screen, "inviteCard").visible)
            verify(topOf(screen, "sectionGeneral") < topOf(screen, "sectionVpn"))
            verify(topOf(screen, "sectionVpn") < topOf(screen, "sectionTransport"))
            verify(topOf(screen, "sectionTransport") < topOf(screen, "sectionInformation"))
            verify(topOf(screen, "sectionInformation") < topOf(screen, "sectionAccount"))
            vm.showInvite = true
            waitForRendering(screen)
            verify(findChild(screen, "sectionInvite").visible)
            verify(topOf(screen, "sectionInformation") < topOf(screen, "sectionInvite"))
            verify(topOf(screen, "sectionInvite") < topOf(screen, "sectionAccount"))
            // The code is plain text.
            compare(findChild(screen, "referralCode").textFormat, TextEdit.PlainText)
            // No verifier answers here: the biometric switch takes no room.
            verify(!findChild(screen, "biometricToggle").visible)
        }

        function test_languageOptionsWithAnUnknownCodeSelectNone() {
            const screen = open()
            mouseClick(reveal(screen, "languageTile"))
            const es = findChild(screen, "language_es")
            const en = findChild(screen, "language_en")
            verify(es && en)
            verify(!es.checked && !en.checked)
            mouseClick(en)
            compare(screen.viewModel.calls, ["language en"])
            verify(!en.checked, "the option follows the view model, not the click")
        }

        function test_switchesAndEntriesReachTheViewModel() {
            const screen = open()
            mouseClick(reveal(screen, "autoConnect"))
            verify(findChild(screen, "autoConnectSwitch").checked)
            mouseClick(reveal(screen, "showTransportDetails"))
            mouseClick(reveal(screen, "checkUpdates"))
            mouseClick(reveal(screen, "termsLink"))
            mouseClick(reveal(screen, "privacyLink"))
            compare(screen.viewModel.calls, ["autoConnect true", "details false", "check", "terms", "privacy"])
            compare(findChild(screen, "versionTile").subtitle, "1.4.2 (57)")
        }

        function test_deleteAccountPushesItsPage() {
            const screen = open()
            mouseClick(reveal(screen, "deleteAccount"))
            compare(screen.pushed, ["/settings/delete-account"])
        }

        function test_logOutOnlyAfterTheConfirmation() {
            const screen = open()
            mouseClick(reveal(screen, "settingsLogout"))
            let cancel = null
            tryVerify(() => (cancel = findChild(Overlay.overlay, "logoutCancel")) !== null && cancel.visible)
            mouseClick(cancel)
            tryVerify(() => !findChild(Overlay.overlay, "logoutCancel") || !findChild(Overlay.overlay, "logoutCancel").visible)
            compare(screen.viewModel.calls, [])
            mouseClick(reveal(screen, "settingsLogout"))
            let confirm = null
            tryVerify(() => (confirm = findChild(Overlay.overlay, "logoutConfirm")) !== null && confirm.visible)
            mouseClick(confirm)
            tryCompare(screen.viewModel, "calls", ["logout"])
        }
    }
}
