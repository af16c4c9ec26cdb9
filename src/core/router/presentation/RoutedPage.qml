import QtQuick
import TarnekVpn

// The screen of a route: `page` is the router's {name, location, params}. Routes without a
// screen of their own show the placeholder.
//
// Each route's screen is a file of its own under routes/ (`<Name>Route.qml`, whose root takes
// `required property RoutedPage routed`), named here by file: it is compiled and created only
// when its route shows, so start-up pays for the first page alone.
Loader {
    id: routed
    // Null until the stack hands the page over, which is after this item completes: no screen
    // (not even the placeholder) is made for a page not known yet.
    property var page: null
    property var router: null
    readonly property string routeName: page && page.name ? page.name : ""
    readonly property var params: page && page.params ? page.params : ({})

    readonly property var screens: ({
        "welcome": "WelcomeRoute",
        "login": "LoginRoute",
        "register": "RegisterRoute",
        "forgot-password": "ForgotPasswordRoute",
        "email-code-login": "EmailCodeLoginRoute",
        "voucher-login": "VoucherLoginRoute",
        "restaurando": "RestoringRoute",
        "home": "HomeRoute",
        "servers": "ServersRoute",
        "manage": "ManageRoute",
        "manage-client": "ManageClientRoute",
        "account": "AccountRoute",
        "plans": "PlansRoute",
        "bandwidth": "BandwidthRoute",
        "redeem": "RedeemRoute",
        "redeem-deep": "RedeemRoute",
        "devices": "DevicesRoute",
        "manual-payment": "ManualPaymentRoute",
        "delete-account": "DeleteAccountRoute",
        "settings": "SettingsRoute"
    })

    readonly property string screenFile: page ? screens[routeName] || "PlaceholderRoute" : ""
    property bool completed_: false

    function showScreen() {
        if (screenFile !== "")
            setSource(Qt.resolvedUrl(screenFile + ".qml"), { routed: routed })
    }

    // Routes sharing a file keep their screen.
    onScreenFileChanged: if (completed_) showScreen()
    Component.onCompleted: { completed_ = true; showScreen() }
}
