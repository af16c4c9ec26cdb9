import QtQuick
import QtQuick.Controls.Material
import TarnekVpn

// The sign-in screens in their named states.
Item {
    id: root
    property string scene
    readonly property var scenes: ["welcome", "login", "login_errors", "login_two_factor", "email_code",
        "email_code_sent", "voucher", "register_complaint", "register_loading", "forgot_password",
        "forgot_password_sent", "biometric_lock", "restoring", "logout_confirm"]
    readonly property bool active: scenes.indexOf(scene) >= 0
    // Popups sit over the whole window: none may stay open into another gallery's scene.
    onActiveChanged: if (!active) logoutDialog.close()

    function prepare() {
        twoFactorLogin.twoFactorClosing()
        twoFactorLogin.resetTwoFactor()
        logoutDialog.close()
        if (scene === "login_errors") {
            errorLogin.email = "ana@example"
            errorLogin.submit()
        } else if (scene === "login_two_factor") {
            twoFactorLogin.twoFactorRequested()
            twoFactorLogin.twoFactorCode = "12345"
            twoFactorLogin.submitTwoFactor()
        } else if (scene === "register_complaint") {
            SnackBars.dismiss()
        } else if (scene === "logout_confirm") {
            logoutDialog.open()
        } else if (scene === "email_code") {
            SnackBars.showMessage(AuthTexts.all.typeYourEmail, "normal")
        }
    }

    component FakeVm: QtObject {
        signal navigateTo(string location)
        signal snackBar(string text, string kind)
    }

    WelcomeScreen { anchors.fill: parent; visible: root.scene === "welcome"; vm: WelcomeViewModel {} }
    LoginScreen { anchors.fill: parent; visible: root.scene === "login"; vm: LoginViewModel {} }
    LoginScreen { anchors.fill: parent; visible: root.scene === "login_errors"; vm: LoginViewModel { id: errorLogin } }
    LoginScreen {
        anchors.fill: parent
        visible: root.scene === "login_two_factor"
        vm: LoginViewModel { id: twoFactorLogin; email: "ana@example.com"; password: "secreto123" }
    }
    EmailCodeLoginScreen { anchors.fill: parent; visible: root.scene === "email_code"; vm: EmailCodeLoginViewModel {} }
    EmailCodeLoginScreen {
        anchors.fill: parent
        visible: root.scene === "email_code_sent"
        vm: FakeVm {
            property string email: "ana@example.com"
            property string code: "1234"
            property bool busy: false
            property bool codeSent: true
            property bool canVerify: false
            property string sentText: AuthTexts.all.codeSentPrefix + email + AuthTexts.all.codeSentSuffix
        }
    }
    VoucherLoginScreen {
        anchors.fill: parent
        visible: root.scene === "voucher"
        vm: VoucherLoginViewModel { initialCode: "t-4f7k-2pqx-9wmz" }
    }
    RegisterScreen {
        anchors.fill: parent
        visible: root.scene === "register_complaint"
        vm: FakeVm {
            property string email: "ana@example.com"
            property string password: "secreto123"
            property string confirmation: "secreto123"
            property string referral: ""
            property bool passwordHidden: true
            property string eyeTooltip: AuthTexts.all.showPassword
            property bool loading: false
            property string emailError: L10n.fieldErrors([{ field: "email", code: "INVALID_EMAIL_FORMAT" }], "email")
            property string passwordError: ""
            property string confirmationError: ""
            function screenShown() {}
        }
    }
    RegisterScreen {
        anchors.fill: parent
        visible: root.scene === "register_loading"
        vm: FakeVm {
            property string email: "ana@example.com"
            property string password: "secreto123"
            property string confirmation: "secreto123"
            property string referral: "AMIGO"
            property bool passwordHidden: true
            property string eyeTooltip: AuthTexts.all.showPassword
            property bool loading: true
            property string emailError: ""
            property string passwordError: ""
            property string confirmationError: ""
            function screenShown() {}
        }
    }
    ForgotPasswordScreen { anchors.fill: parent; visible: root.scene === "forgot_password"; vm: ForgotPasswordViewModel {} }
    ForgotPasswordScreen {
        anchors.fill: parent
        visible: root.scene === "forgot_password_sent"
        vm: FakeVm {
            property string email: "ana@example.com"
            property string emailError: ""
            property bool busy: false
            property bool sent: true
        }
    }
    BiometricLockScreen {
        anchors.fill: parent
        visible: root.scene === "biometric_lock"
        vm: FakeVm {
            property bool busy: false
            function screenShown() {}
        }
    }
    PantallaRestaurandoSesion { anchors.fill: parent; visible: root.scene === "restoring" }
    Item {
        anchors.fill: parent
        visible: root.scene === "logout_confirm"
        PantallaRestaurandoSesion { anchors.fill: parent }
        ConfirmLogoutDialog { id: logoutDialog }
    }
}
