import QtQuick
import TarnekVpn

// The screen of a route: `page` is the router's {name, location, params}. Routes without a
// screen of their own show the placeholder.
Loader {
    id: routed
    property var page: ({})
    property var router: null
    readonly property string routeName: page && page.name ? page.name : ""
    readonly property var params: page && page.params ? page.params : ({})

    readonly property var screens: ({
        "welcome": welcome,
        "login": login,
        "register": register,
        "forgot-password": forgotPassword,
        "email-code-login": emailCode,
        "voucher-login": voucher,
        "restaurando": restoring,
        "home": home,
        "servers": servers,
        "manage": manage,
        "manage-client": manageClient,
        "account": account,
        "plans": plans,
        "bandwidth": bandwidth,
        "redeem": redeem,
        "redeem-deep": redeem,
        "devices": devices,
        "manual-payment": manualPayment,
        "delete-account": deleteAccount,
        "settings": settings
    })

    sourceComponent: screens[routeName] || placeholder

    Component { id: placeholder; RoutePlaceholder { page: routed.page } }
    Component { id: welcome; WelcomeScreen { router: routed.router; vm: WelcomeViewModel {} } }
    Component {
        id: login
        LoginScreen { router: routed.router; vm: LoginViewModel { redeem: routed.params.redeem || "" } }
    }
    Component {
        id: register
        RegisterScreen { router: routed.router; vm: RegisterViewModel { redeem: routed.params.redeem || "" } }
    }
    Component { id: forgotPassword; ForgotPasswordScreen { router: routed.router; vm: ForgotPasswordViewModel {} } }
    Component { id: emailCode; EmailCodeLoginScreen { router: routed.router; vm: EmailCodeLoginViewModel {} } }
    Component {
        id: voucher
        VoucherLoginScreen { router: routed.router; vm: VoucherLoginViewModel { initialCode: routed.params.code || "" } }
    }
    Component { id: restoring; PantallaRestaurandoSesion {} }
    Component {
        id: home
        Item {
            ProtocolSheetViewModel { id: protocolModel }
            TransportIndicatorsViewModel { id: transportModel }
            ConnectScreen {
                anchors.fill: parent
                onNavigate: (path) => routed.router.go(path)
                protocolBadge: Component {
                    ProtocolBadge { viewModel: protocolModel; onOpenSheet: protocolSheet.open() }
                }
                transportStatusBadge: Component { TransportStatusBadge { viewModel: transportModel } }
                transportFallbackIndicator: Component { TransportFallbackIndicator { viewModel: transportModel } }
            }
            ProtocolSelectorSheet { id: protocolSheet; viewModel: protocolModel }
        }
    }
    Component {
        id: servers
        ServerListScreen {
            viewModel: ServerListViewModel {}
            onNavigate: (location) => routed.router.go(location)
        }
    }
    Component { id: manage; ManagementScreen { router: routed.router } }
    Component { id: manageClient; ClientDetailScreen { router: routed.router; clientId: routed.params.id || "" } }
    Component {
        id: account
        SubscriptionScreen {
            viewModel: SubscriptionViewModel {}
            onNavigate: (location) => routed.router.go(location)
            onPush: (location) => routed.router.push(location)
        }
    }
    Component {
        id: plans
        PlansScreen {
            viewModel: PlansViewModel {}
            showBack: true
            onBack: routed.router.pop()
        }
    }
    Component {
        id: bandwidth
        BandwidthScreen {
            viewModel: BandwidthViewModel {}
            onBack: routed.router.pop()
            onPush: (location) => routed.router.push(location)
        }
    }
    Component {
        id: redeem
        RedeemScreen {
            viewModel: RedeemViewModel { code: routed.params.code || ""; autoRedeem: routed.params.autoRedeem === "true" }
            onNavigate: (location) => routed.router.go(location)
            onPush: (location) => routed.router.push(location)
            onClose: routed.router.cerrarPantalla("/")
        }
    }
    Component {
        id: deleteAccount
        DeleteAccountScreen {
            viewModel: DeleteAccountViewModel {}
            onBack: routed.router.pop()
        }
    }
    Component {
        id: devices
        DevicesScreen {
            viewModel: DevicesViewModel {}
            onBack: routed.router.pop()
        }
    }
    Component {
        id: manualPayment
        ManualPaymentScreen {
            viewModel: ManualPaymentViewModel {}
            onBack: routed.router.pop()
        }
    }
    Component {
        id: settings
        SettingsScreen {
            onNavigate: (location) => routed.router.go(location)
            onPush: (location) => routed.router.push(location)
        }
    }
}
