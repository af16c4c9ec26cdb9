import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 800

    component FakeVm: QtObject {
        property var calls: []
        function record(name) { calls = calls.concat([name]) }
        signal navigateTo(string location)
        signal pushTo(string location)
        signal closeScreen(string fallback)
        signal snackBar(string text, string kind)
    }
    component FakeRouter: QtObject {
        property var log: []
        function go(l) { log = log.concat(["go " + l]) }
        function push(l) { log = log.concat(["push " + l]) }
        function cerrarPantalla(f) { log = log.concat(["close " + f]) }
    }

    Component {
        id: loginComponent
        LoginScreen {
            anchors.fill: parent
            router: FakeRouter {}
            vm: FakeVm {
                signal twoFactorRequested()
                signal twoFactorClosing()
                property string email
                property string password
                property bool passwordHidden: true
                property string eyeTooltip: "Mostrar la contraseña"
                property string emailError
                property string passwordError
                property bool loading: false
                property string twoFactorCode
                property string twoFactorError
                function submit() { record("submit") }
                function submitTwoFactor() { record("verify:" + twoFactorCode); twoFactorClosing() }
                function openRegister() { pushTo("/auth/register") }
                function openVoucher() { record("voucher") }
                function openEmailCode() {}
                function openForgotPassword() {}
            }
        }
    }
    Component {
        id: voucherComponent
        VoucherLoginScreen {
            anchors.fill: parent
            vm: FakeVm {
                property string code: "T-ABCD"
                property bool focusOnOpen: false
                property bool busy: false
                property bool canSubmit: code.trim().length >= 4
                function submit() { record("submit:" + code) }
                function useEmailAccount() {}
            }
        }
    }
    Component {
        id: emailCodeComponent
        EmailCodeLoginScreen {
            anchors.fill: parent
            vm: FakeVm {
                property string email
                property string code
                property bool busy: false
                property bool codeSent: false
                property bool canVerify: code.length === 6
                property string sentText: "Si " + email.trim() + " tiene cuenta"
                function requestCode() { record("request:" + email); codeSent = true }
                function verify() { record("verify:" + code) }
                function changeEmail() { codeSent = false; code = "" }
                function resendCode() {}
                function usePassword() { closeScreen("/auth/login") }
            }
        }
    }
    Component {
        id: registerComponent
        RegisterScreen {
            anchors.fill: parent
            vm: FakeVm {
                property string email
                property string password
                property string confirmation
                property string referral
                property bool passwordHidden: true
                property string eyeTooltip: "Mostrar la contraseña"
                property bool loading: false
                property string emailError: email === "ana@example.com" ? "Ese correo no parece válido." : ""
                property string passwordError
                property string confirmationError
                function screenShown() { record("shown") }
                function submit() { record("submit") }
                function signIn() {}
            }
        }
    }
    Component {
        id: framePageComponent
        SignInPage {
            anchors.fill: parent
            property int backs: 0
            onBack: backs++
        }
    }
    Component {
        id: welcomeComponent
        WelcomeScreen {
            anchors.fill: parent
            router: FakeRouter {}
            vm: FakeVm {
                function createAccount() { pushTo("/auth/register") }
                function haveAccount() { pushTo("/auth/login") }
                function accessCode() { pushTo("/auth/voucher") }
            }
        }
    }
    Component {
        id: lockComponent
        BiometricLockScreen {
            anchors.fill: parent
            vm: FakeVm {
                property bool busy: false
                function screenShown() { record("shown") }
                function unlock() { record("unlock") }
                function logout() { record("logout") }
            }
        }
    }
    Component {
        id: logoutComponent
        Item {
            anchors.fill: parent
            property var answers: []
            property alias dialog: dialog
            ConfirmLogoutDialog { id: dialog; onAnswered: (ok) => answers = answers.concat([ok]) }
        }
    }

    TestCase {
        name: "SignInScreens"
        when: windowShown

        function init() { L10n.language = "es" }

        // The button's icon is one the icon set draws.
        function verifyIcon(button, name) {
            compare(button.iconName, name)
            verify(IconSet.has(name), name + " is in the icon set")
        }

        function typeInto(field, text) {
            mouseClick(field.field)
            for (const ch of text) keyClick(ch)
        }

        function test_login_main_path() {
            const screen = createTemporaryObject(loginComponent, root)
            waitForRendering(screen)
            const email = findChild(screen, "loginEmail")
            typeInto(email, "ana@example.com")
            compare(screen.vm.email, "ana@example.com")
            const password = findChild(screen, "loginPassword")
            typeInto(password, "secret")
            compare(screen.vm.password, "secret")
            keyClick(Qt.Key_Return)
            compare(screen.vm.calls, ["submit"])
            compare(findChild(password, "eyeButton").Accessible.name, "Mostrar la contraseña")

            mouseClick(findChild(screen, "registerLink"))
            compare(screen.router.log, ["push /auth/register"])

            const dialog = findChild(screen, "twoFactorDialog")
            screen.vm.twoFactorRequested()
            tryCompare(dialog, "opened", true)
            const code = findChild(dialog.contentItem, "twoFactorCode")
            tryCompare(code.field, "activeFocus", true)
            keyClick("1"); keyClick("2")
            compare(screen.vm.twoFactorCode, "12")
            mouseClick(findChild(dialog.footer, "twoFactorVerify"))
            compare(screen.vm.calls, ["submit", "verify:12"])
            tryCompare(dialog, "visible", false)
        }

        function test_login_error_snack_bar() {
            const screen = createTemporaryObject(loginComponent, root)
            screen.vm.snackBar("Correo o contraseña incorrectos.", "error")
            compare(SnackBars.text, "Correo o contraseña incorrectos.")
            compare(SnackBars.kind, "error")
            SnackBars.dismiss()
        }

        function test_voucher_button_follows_the_code() {
            const screen = createTemporaryObject(voucherComponent, root)
            waitForRendering(screen)
            const field = findChild(screen, "voucherCode")
            const button = findChild(screen, "voucherSubmit")
            compare(field.field.text, "T-ABCD")
            verify(!field.field.activeFocus)
            verify(button.enabled)
            screen.vm.code = "T-A"
            verify(!button.enabled)
            screen.vm.code = "T-ABCD"
            mouseClick(button)
            compare(screen.vm.calls, ["submit:T-ABCD"])
        }

        function test_email_code_steps() {
            const screen = createTemporaryObject(emailCodeComponent, root)
            waitForRendering(screen)
            typeInto(findChild(screen, "emailCodeEmail"), "ana@example.com")
            keyClick(Qt.Key_Return)
            compare(screen.vm.calls, ["request:ana@example.com"])
            const code = findChild(screen, "emailCodeCode")
            tryCompare(code, "visible", true)
            tryCompare(code.field, "activeFocus", true)
            const signIn = findChild(screen, "verifyCodeButton")
            verify(!signIn.enabled)
            for (const d of "123456") keyClick(d)
            verify(signIn.enabled)
            mouseClick(signIn)
            compare(screen.vm.calls, ["request:ana@example.com", "verify:123456"])
            mouseClick(findChild(screen, "changeEmailButton"))
            verify(findChild(screen, "emailCodeEmail").visible)
            compare(code.field.text, "")
        }

        function test_register_complaint_under_the_field() {
            const screen = createTemporaryObject(registerComponent, root)
            tryCompare(screen.vm, "calls", ["shown"])
            const email = findChild(screen, "registerEmail")
            screen.vm.email = "ana@example.com"
            compare(email.errorText, "Ese correo no parece válido.")
            typeInto(email, "x")
            compare(email.errorText, "")
            mouseClick(findChild(screen, "registerButton"))
            compare(screen.vm.calls, ["shown", "submit"])
        }

        function test_welcome_buttons() {
            const screen = createTemporaryObject(welcomeComponent, root)
            waitForRendering(screen)
            mouseClick(findChild(screen, "welcomeCreate"))
            mouseClick(findChild(screen, "welcomeLogin"))
            mouseClick(findChild(screen, "welcomeVoucher"))
            compare(screen.router.log, ["push /auth/register", "push /auth/login", "push /auth/voucher"])
            compare(findChild(screen, "welcomeLogin").Accessible.name, "Ya tengo cuenta")
            verifyIcon(findChild(screen, "welcomeVoucher"), "ticket")
        }

        function test_top_bar_only_with_a_title_and_follows_the_page() {
            const page = createTemporaryObject(framePageComponent, root)
            const bar = findChild(page, "signInTopBar")
            verify(!bar.item, "a page without a title makes no bar")
            page.title = "Recuperar contraseña"
            verify(bar.item)
            verify(bar.visible)
            compare(bar.item.title, "Recuperar contraseña")
            verify(!bar.item.showBack)
            page.showBack = true
            page.title = "Otra"
            compare(bar.item.title, "Otra")
            verify(bar.item.showBack)
            bar.item.back()
            compare(page.backs, 1)
            page.title = ""
            verify(!bar.item)
            verify(!bar.visible)
        }

        function test_lock_screen_asks_at_once() {
            const screen = createTemporaryObject(lockComponent, root)
            tryCompare(screen.vm, "calls", ["shown"])
            mouseClick(findChild(screen, "lockLogoutButton"))
            compare(screen.vm.calls, ["shown", "logout"])
            verifyIcon(findChild(screen, "unlockButton"), "lock_open")
        }

        function test_logout_dialog_answers() {
            const holder = createTemporaryObject(logoutComponent, root)
            holder.dialog.open()
            tryCompare(holder.dialog, "opened", true)
            mouseClick(holder, 5, 5)  // outside
            tryCompare(holder, "answers", [false])
            holder.dialog.open()
            tryCompare(holder.dialog, "opened", true)
            mouseClick(findChild(holder.dialog.footer, "logoutConfirm"))
            tryCompare(holder, "answers", [false, true])
        }
    }
}
