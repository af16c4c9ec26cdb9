import QtQuick
import QtTest
import TarnekVpn
import TarnekVpnTest

// The router view with the real sign-in screens over a session rig, wired as the root screen
// wires the app's session.
Item {
    id: root
    width: 420
    height: 760

    Component {
        id: appComponent
        Item {
            id: app
            anchors.fill: parent
            property alias router: model
            property alias session: rig
            // Every location the router showed, a repeat of the last one left out.
            property var visited: []
            // Every screen file a page loaded, in order.
            property var screensMade: []

            SessionRig { id: rig }
            AppRouterModel {
                id: model
                onChanged: if (app.visited[app.visited.length - 1] !== location) app.visited = app.visited.concat([location])
            }
            function apply() {
                model.signedIn = rig.signedIn
                model.role = rig.role
                model.onboarded = rig.onboarded
                model.status = rig.status
            }
            Connections { target: rig; function onChanged() { app.apply() } }
            Component.onCompleted: apply()
            AppRouterView {
                anchors.fill: parent
                router: model
                pageComponent: Component {
                    RoutedPage {
                        router: model
                        onSourceChanged: app.screensMade = app.screensMade.concat([String(source).replace(/^.*\//, "")])
                    }
                }
            }
        }
    }

    // A page as a stack makes one: created first, handed its page once complete.
    Component {
        id: stackedPage
        Loader {
            id: stacked
            property var page
            property var screensMade: []
            sourceComponent: Component {
                RoutedPage {
                    onSourceChanged: stacked.screensMade = stacked.screensMade.concat([String(source).replace(/^.*\//, "")])
                }
            }
            onLoaded: item.page = page
        }
    }

    TestCase {
        name: "PageStack"
        when: windowShown

        function init() { L10n.language = "es" }

        // The app at `location`, once the session has settled to signed out.
        function appAt(location) {
            const app = createTemporaryObject(appComponent, root)
            tryCompare(app.router, "status", "unauthenticated")
            app.router.go(location)
            compare(app.router.location, location)
            return app
        }
        function screen(app, name) {
            const found = findChild(app, name)
            verify(found, name + " is alive")
            return found
        }
        function typeInto(field, text) {
            mouseClick(field.field)
            for (const ch of text) keyClick(ch)
        }
        function signInWithAccessCode(app, typed) {
            const page = screen(app, "voucherLoginScreen")
            tryCompare(page, "visible", true)
            if (typed) typeInto(findChild(page, "voucherCode"), typed)
            mouseClick(findChild(page, "voucherSubmit"))
        }
        function signInWithEmailCode(app) {
            const page = screen(app, "emailCodeLoginScreen")
            tryCompare(page, "visible", true)
            typeInto(findChild(page, "emailCodeEmail"), "ana@example.com")
            keyClick(Qt.Key_Return)
            tryCompare(findChild(page, "emailCodeCode"), "visible", true)
            for (const d of "123456") keyClick(d)
            mouseClick(findChild(page, "verifyCodeButton"))
        }
        function signInWithPassword(app) {
            const page = screen(app, "loginScreen")
            typeInto(findChild(page, "loginEmail"), "ana@example.com")
            typeInto(findChild(page, "loginPassword"), "secreto")
            keyClick(Qt.Key_Return)
        }

        // The login screen's listener takes every finished sign-in on: to the pending voucher's
        // redemption, or home. Pushed pages keep it alive beneath them.
        function test_sign_in_with_the_login_screen_in_the_stack_data() {
            return [
                { tag: "password, voucher pending", redeem: "AB12", link: "",
                  call: "login:ana@example.com:1", end: "/redeem/AB12?auto=1" },
                { tag: "access code pushed, voucher pending", redeem: "AB12", link: "voucherLink",
                  call: "voucher:AB12", end: "/redeem/AB12?auto=1" },
                { tag: "e-mailed code pushed, voucher pending", redeem: " AB 12 ", link: "emailCodeLink",
                  call: "emailCode:123456:ana@example.com", end: "/redeem/AB%2012?auto=1" },
                { tag: "access code pushed, nothing pending", redeem: "", link: "voucherLink", typed: "T-ZZ99",
                  call: "voucher:T-ZZ99", end: "/" },
            ]
        }
        function test_sign_in_with_the_login_screen_in_the_stack(row) {
            const app = appAt(row.redeem ? "/auth/login?redeem=" + encodeURIComponent(row.redeem) : "/auth/login")
            const login = screen(app, "loginScreen")
            if (row.link) {
                mouseClick(findChild(login, row.link))
                verify(app.router.location !== "/auth/login", "a sign-in page is on top")
                wait(50)
                compare(findChild(app, "loginScreen"), login, "the login screen stays beneath")
                verify(!login.visible)
            }

            const before = app.visited.length
            if (row.link === "voucherLink")
                signInWithAccessCode(app, row.typed)
            else if (row.link === "emailCodeLink")
                signInWithEmailCode(app)
            else
                signInWithPassword(app)
            tryCompare(app.router, "location", row.end)
            const calls = app.session.calls()
            compare(calls[calls.length - 1], row.call)
            wait(50)  // anything still queued
            compare(app.visited.slice(before), [row.end], "one navigation, straight to the end")
            tryVerify(() => app.session.screenListeners() === 0, 1000, "no screen listens any more")
        }

        function test_access_code_from_the_welcome_screen_ends_home() {
            const app = appAt("/welcome")
            mouseClick(findChild(screen(app, "welcomeScreen"), "welcomeVoucher"))
            compare(app.router.location, "/auth/voucher")
            const before = app.visited.length
            signInWithAccessCode(app, "T-ZZ99")
            tryCompare(app.router, "location", "/")
            wait(50)
            compare(app.visited.slice(before), ["/"])
        }

        // A page is made before it knows its route: it makes its own screen once, never the
        // placeholder on the way.
        function test_each_page_makes_only_its_own_screen() {
            const app = appAt("/auth/login")
            tryVerify(() => findChild(app, "loginScreen") !== null, 2000, "login screen shown")
            compare(app.screensMade[app.screensMade.length - 1], "LoginRoute.qml")
            compare(app.screensMade.filter(f => f === "PlaceholderRoute.qml" || f === ""), [])
            compare(app.screensMade.filter(f => f === "LoginRoute.qml").length, 1)
        }

        function test_a_route_without_a_screen_shows_the_placeholder() {
            const made = createTemporaryObject(stackedPage, root, { page: { name: "nowhere", location: "/nowhere" } })
            tryCompare(made, "status", Loader.Ready)
            tryCompare(made, "screensMade", ["PlaceholderRoute.qml"])
            verify(findChild(made, "routeName"), "the placeholder names the route")
            compare(findChild(made, "routeName").text, "nowhere")
        }

        function test_pages_leaving_the_stack_are_destroyed() {
            const app = appAt("/auth/login?redeem=AB12")
            const login = screen(app, "loginScreen")
            tryVerify(() => app.session.screenListeners() === 1, 1000, "the login screen listens")
            typeInto(findChild(login, "loginEmail"), "ana@example.com")

            // Popped: the access-code page goes, the login screen comes back as it was.
            mouseClick(findChild(login, "voucherLink"))
            verify(findChild(app, "voucherLoginScreen"))
            wait(50)
            app.router.pop()
            tryVerify(() => findChild(app, "voucherLoginScreen") === null, 1000, "popped page destroyed")
            compare(screen(app, "loginScreen"), login)
            verify(login.visible)
            compare(login.vm.email, "ana@example.com")

            // Replaced: the pages stop reacting at once, before they are destroyed. A sign-in
            // finishing right then ends home, not on the voucher the login screen held.
            mouseClick(findChild(login, "voucherLink"))
            const before = app.visited.length
            app.router.go("/welcome")
            compare(app.session.screenListeners(), 1, "not destroyed yet")
            app.session.finishSignIn("T-ZZ99")
            tryCompare(app.router, "location", "/")
            wait(50)
            compare(app.visited.slice(before), ["/welcome", "/"])
            tryVerify(() => findChild(app, "loginScreen") === null && findChild(app, "voucherLoginScreen") === null,
                      1000, "replaced pages destroyed")
            tryVerify(() => app.session.screenListeners() === 0, 1000, "no screen listens any more")
        }
    }
}
