import QtQuick
import TarnekVpn
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    title: "TarnekVPN"
    width: 420
    height: 760
    visible: true
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent
    Material.primary: Theme.seed

    AppRouterModel {
        id: appRouter
    }

    // The session's inputs reach the router in one order: flag, role and onboarding before the
    // status, so a redirect never sees a new status with an old signed-in flag.
    readonly property var sessionSource: typeof session !== "undefined" ? session : null

    function applySession() {
        if (!sessionSource)
            return
        appRouter.signedIn = sessionSource.signedIn
        appRouter.role = sessionSource.role
        appRouter.onboarded = sessionSource.onboarded
        appRouter.status = sessionSource.status
    }

    Connections {
        target: window.sessionSource
        function onChanged() { window.applySession() }
    }

    // The session as it stands while the window is built reaches the router before its pages are
    // made, so a start whose session is already known makes no restoring page on the way. The
    // binding goes when the window is complete: from then on the connection above applies it.
    property bool sessionAtStart_: { applySession(); return true }
    Component.onCompleted: { sessionAtStart_ = true; applySession() }

    // The lock gate: the session is hidden behind the user verification while it is locked.
    readonly property bool locked: typeof tarnekApp !== "undefined" && tarnekApp.lockShown

    // The forced-update gate: in place of everything else while a forced update is pending.
    readonly property bool forcedUpdate: typeof tarnekApp !== "undefined" && tarnekApp.forcedUpdateShown

    OptionalUpdatePrompt {
        anchors.fill: parent
        shown: !window.locked && !window.forcedUpdate
        visible: shown
        AppRouterView {
            id: routerView
            anchors.fill: parent
            router: appRouter
        }
    }

    // The gates' screens are loaded by file: compiled and created only when a gate closes.
    Loader {
        anchors.fill: parent
        active: window.forcedUpdate
        source: "ForcedUpdateScreen.qml"
    }

    Loader {
        anchors.fill: parent
        active: window.locked && !window.forcedUpdate
        source: "BiometricLockGate.qml"
        onLoaded: item.router = appRouter
    }

    // Snack bars float above the navigation bar.
    SnackBarHost { bottomMargin: 16 + (window.locked || window.forcedUpdate ? 0 : routerView.bottomInset) }

    UpdateFlowLayer {}
}
