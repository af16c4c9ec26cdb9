import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarnekVpn

ApplicationWindow {
    id: window
    width: 420
    height: 760
    visible: true
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent

    readonly property var scenes: ["components", "views", "shell_user", "shell_seller", "shell_admin_account",
                                    "connect_disconnected", "connect_negotiating", "connect_connected", "connect_failed",
                                    "servers", "servers_region", "protocol_sheet"]
        .concat(signInScenes.scenes).concat(manageScenes.scenes).concat(accountScenes.scenes).concat(updateScenesView.scenes).concat(paymentsScenes.scenes)
    property string scene: "components"

    function prepare() {
        SnackBars.dismiss()
        if (signInScenes.active) signInScenes.prepare()
        if (manageScenes.active) manageScenes.prepare()
        if (accountScenes.active) accountScenes.prepare()
        updateScenesView.prepare()
        if (paymentsScenes.active) paymentsScenes.prepare()
        if (scene === "components") {
            SnackBars.showMessage(L10n.t("Settings saved", "Ajustes guardados"), "success")
            focusDemo.forceActiveFocus(Qt.TabFocusReason)
        } else if (scene === "views") {
            SnackBars.showMessage(L10n.errorText({ code: "NETWORK_ERROR", message: "" }), "error")
        } else if (scene === "shell_user") {
            userRouter.irA(0)
        } else if (scene === "shell_seller") {
            sellerRouter.irA(4)
        } else if (scene === "shell_admin_account") {
            adminRouter.go("/account/devices")
        } else if (scene === "protocol_sheet") {
            protocolSheet.open()
        }
        if (scene !== "protocol_sheet")
            protocolSheet.close()
    }

    AppRouterModel { id: userRouter; status: "authenticated"; signedIn: true; role: "user" }
    AppRouterModel { id: sellerRouter; status: "authenticated"; signedIn: true; role: "seller" }
    AppRouterModel { id: adminRouter; status: "authenticated"; signedIn: true; role: "admin" }

    // Shared components.
    Flickable {
        anchors.fill: parent
        visible: window.scene === "components"
        contentHeight: components.implicitHeight + 32
        ColumnLayout {
            id: components
            x: 16
            y: 0
            width: parent.width - 32
            spacing: 14
            AppTopBar {
                Layout.fillWidth: true
                Layout.leftMargin: -16
                Layout.rightMargin: -16
                title: L10n.t("Components", "Componentes")
                showBack: true
            }
            AppButton { kind: "filled"; text: L10n.t("Connect", "Conectar"); iconName: "shield" }
            AppButton { id: focusDemo; kind: "filled"; text: L10n.t("Focused", "Con el foco") }
            AppButton { kind: "outlined"; text: L10n.t("Create account", "Crear cuenta") }
            RowLayout {
                AppButton { kind: "text"; text: L10n.t("Forgot password?", "¿Olvidaste la contraseña?") }
                AppButton { kind: "filled"; Layout.fillWidth: true; text: L10n.t("Saving", "Guardando"); busy: true }
            }
            AppTextField {
                label: L10n.t("Email", "Correo")
                placeholder: "ana@example.com"
            }
            AppTextField {
                label: L10n.t("Password", "Contraseña")
                text: "abc"
                echoMode: TextInput.Password
                errorText: L10n.fieldErrors([{ field: "password", code: "TOO_SHORT", params: { min: 8 } },
                                                  { field: "password", code: "PASSWORD_NEEDS_NUMBER" }], "password")
            }
            AppCard {
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 12
                    AppIcon { name: "dns"; color: Theme.accent }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        PlainLabel { text: "Bogotá 03"; font: Theme.titleSmall }
                        PlainLabel { text: L10n.t("Load 42 %", "Carga 42 %"); color: Theme.textSecondary; font: Theme.bodySmall }
                    }
                    FocoVisible {
                        implicitWidth: 40
                        implicitHeight: 40
                        AppIcon { anchors.centerIn: parent; name: "check"; color: Theme.accent }
                    }
                }
            }
            AppVersionLabel { Layout.alignment: Qt.AlignHCenter; prefix: "v" }
        }
    }

    // Shared views.
    ColumnLayout {
        anchors.fill: parent
        visible: window.scene === "views"
        spacing: 0
        ErrorView {
            Layout.fillWidth: true
            Layout.preferredHeight: 300
            error: ({ code: "ACCOUNT_LOCKED", message: "", params: { minutes: 14.5 } })
        }
        EmptyStateView {
            Layout.fillWidth: true
            Layout.preferredHeight: 220
            title: L10n.t("No devices yet", "Aún no hay dispositivos")
            message: L10n.t("Devices you connect will show here.", "Los dispositivos que conectes aparecerán aquí.")
        }
        LoadingOverlay {
            Layout.fillWidth: true
            Layout.fillHeight: true
            isLoading: true
            message: L10n.t("Redeeming your code…", "Canjeando tu código…")
            AppCard { anchors.centerIn: parent; PlainLabel { text: "—" } }
        }
    }

    AppRouterView { anchors.fill: parent; visible: window.scene === "shell_user"; router: userRouter }
    AppRouterView { anchors.fill: parent; visible: window.scene === "shell_seller"; router: sellerRouter }
    AppRouterView { anchors.fill: parent; visible: window.scene === "shell_admin_account"; router: adminRouter }

    SignInGallery { id: signInScenes; anchors.fill: parent; visible: active; scene: window.scene }
    ManagementGallery { id: manageScenes; anchors.fill: parent; visible: active; scene: window.scene }
    AccountGallery { id: accountScenes; anchors.fill: parent; visible: active; scene: window.scene }
    UpdateGallery { id: updateScenesView; anchors.fill: parent; visible: active; scene: window.scene }
    PaymentsGallery { id: paymentsScenes; anchors.fill: parent; visible: active; scene: window.scene }

    // Connect screen over fake view models.
    component FakeConnect: QtObject {
        property string status: "disconnected"
        property bool proxyOnly: false
        readonly property bool connected: status === "connected"
        readonly property bool showProxyNote: connected && proxyOnly
        property string statusDetail: ""
        readonly property bool statusDetailIsError: status === "failed"
        property bool showRetryAndAllow: false
        property bool showTransportBadge: false
        property bool hasProtocol: false
        property string serverTitle: L10n.t("Best server", "Mejor servidor")
        property string serverSubtitle: ""
        readonly property string serverAccessibleName: serverSubtitle ? serverTitle + ". " + serverSubtitle : serverTitle
        property string downloadText: "0 B"
        property string uploadText: "0 B"
        property string timeText: "00:00"
        property string usageKind: "used"
        property string usageText: L10n.t("Data used", "Datos usados") + ": 1.25 GB / 50 GB"
        property color noticeColor: "#FF9800"
        property color connectedColor: "#00C853"
        property color failureColor: "#E53935"
        signal snackBar(string text, string kind)
        function toggle() {}
    }
    component FakeLocation: QtObject {
        property string flag: "🇪🇺"
        property string title: L10n.t("Europe", "Europa")
        property string subtitle: L10n.t("EU privacy and low latency", "Privacidad y baja latencia en la UE")
        readonly property string accessibleName: title + ". " + subtitle
        property bool pickerOpen: false
        property var tiles: []
        signal snackBar(string text, string kind)
        function select(key) {}
    }
    ConnectScreen {
        anchors.fill: parent
        visible: window.scene === "connect_disconnected"
        viewModel: FakeConnect {}
        locationViewModel: FakeLocation { flag: "🇺🇸"; title: L10n.t("United States", "Estados Unidos"); subtitle: L10n.t("Americas · low latency", "América · baja latencia") }
    }
    ConnectScreen {
        anchors.fill: parent
        visible: window.scene === "connect_negotiating"
        viewModel: FakeConnect { status: "negotiating"; statusDetail: L10n.t("Connecting and bypassing blocks…", "Conectando y esquivando bloqueos…") }
        locationViewModel: FakeLocation {}
    }
    ConnectScreen {
        anchors.fill: parent
        visible: window.scene === "connect_connected"
        viewModel: FakeConnect {
            status: "connected"
            serverTitle: "Frankfurt"
            serverSubtitle: L10n.t("Germany", "Alemania")
            hasProtocol: true
            downloadText: "148.3 MB"
            uploadText: "12.6 MB"
            timeText: "01:12:45"
            usageKind: "runningLow"
            usageText: L10n.t("You have 19% of your data left", "Te queda el 19% de tus datos")
        }
        locationViewModel: FakeLocation {}
    }
    ConnectScreen {
        anchors.fill: parent
        visible: window.scene === "connect_failed"
        viewModel: FakeConnect {
            status: "failed"
            statusDetail: L10n.t("Couldn't create the VPN connection because permission is missing. Tap \"Retry and allow\" and accept the system prompt.",
                                 "No se pudo crear la conexión VPN porque falta el permiso. Toca «Reintentar y permitir» y acepta el aviso del sistema.")
            showRetryAndAllow: true
            usageKind: "exhausted"
        }
        locationViewModel: FakeLocation {}
    }


    // Server list over sample servers; the region scene filters to Europe.
    ServerListScreen {
        id: serverRegion
        anchors.fill: parent
        visible: window.scene === "servers" || window.scene === "servers_region"
        viewModel: ServerListViewModel {}
    }

    // Protocol badge and the sheet it opens.
    Rectangle {
        anchors.fill: parent
        visible: window.scene === "protocol_sheet"
        color: Theme.pageBackground
        ProtocolBadge {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 120
            viewModel: protocolModel
        }
    }
    ProtocolSheetViewModel { id: protocolModel }
    ProtocolSelectorSheet { id: protocolSheet; viewModel: protocolModel }

    SnackBarHost { bottomMargin: window.scene.startsWith("shell") ? 88 : 16 }
}
