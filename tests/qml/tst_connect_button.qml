import QtQuick
import QtTest
import TarnekVpn

Item {
    id: root
    width: 420
    height: 700

    Component {
        id: buttonComponent
        ConnectButton {
            property int presses: 0
            onPressed: presses++
        }
    }
    Component {
        id: indicatorComponent
        StatusIndicator {}
    }
    Component {
        id: screenComponent
        ConnectScreen {
            width: 420
            height: 700
            viewModel: QtObject {
                property string status: "failed"
                property bool proxyOnly: false
                property bool showProxyNote: false
                property string statusDetail: "Servidor <b>lleno</b>"
                property bool statusDetailIsError: true
                property bool showRetryAndAllow: true
                property bool showTransportBadge: false
                property bool connected: false
                property bool hasProtocol: false
                property string serverTitle: "Best server"
                property string serverSubtitle: ""
                property string serverAccessibleName: "Best server"
                property string downloadText: "0 B"
                property string uploadText: "0 B"
                property string timeText: "00:00"
                property string usageKind: "runningLow"
                property string usageText: "You have 19% of your data left"
                property color noticeColor: "#FF9800"
                property color connectedColor: "#00C853"
                property color failureColor: "#E53935"
                property int toggles: 0
                signal snackBar(string text, string kind)
                function toggle() { toggles++ }
            }
            locationViewModel: QtObject {
                property string flag: "🇪🇺"
                property string title: "Europe"
                property string subtitle: "EU privacy and low latency"
                property string accessibleName: "Location: Europe. EU privacy and low latency"
                property bool pickerOpen: false
                property var tiles: []
                signal snackBar(string text, string kind)
                function select(key) {}
            }
        }
    }

    TestCase {
        name: "ConnectButton"
        when: windowShown

        function init() { L10n.language = "en" }

        // Midpoint of the diagonal gradient, sampled on the anti-diagonal through the centre
        // (the icon and label cover the very centre).
        function test_meaningColourPerStatus_data() {
            return [
                { tag: "disconnected", first: "#1A73E8", second: "#0D47A1" },
                { tag: "connecting", first: "#FFC107", second: "#FF9800" },
                { tag: "negotiating", first: "#FFC107", second: "#FF9800" },
                { tag: "reconnecting", first: "#FFC107", second: "#FF9800" },
                { tag: "disconnecting", first: "#FFC107", second: "#FF9800" },
                { tag: "connected", first: "#00C853", second: "#00A043" },
                { tag: "failed", first: "#E53935", second: "#FF5722" },
            ]
        }
        function test_meaningColourPerStatus(data) {
            const button = createTemporaryObject(buttonComponent, root, { status: data.tag })
            verify(button)
            waitForRendering(button)
            const image = grabImage(button)
            const c = image.pixel(65, 135)
            const a = Qt.color(data.first)
            const b = Qt.color(data.second)
            const want = Qt.rgba((a.r + b.r) / 2, (a.g + b.g) / 2, (a.b + b.b) / 2, 1)
            const tolerance = 0.09
            verify(Math.abs(c.r - want.r) < tolerance && Math.abs(c.g - want.g) < tolerance
                   && Math.abs(c.b - want.b) < tolerance,
                   data.tag + ": sampled " + c + ", wanted about " + want)
        }

        function test_pressByStatus_data() {
            return [
                { tag: "disconnecting", presses: 0, label: "Disconnecting..." },
                { tag: "reconnecting", presses: 1, label: "Reconnecting" },
                { tag: "negotiating", presses: 1, label: "Connecting" },
                { tag: "disconnected", presses: 1, label: "Connect" },
            ]
        }
        function test_pressByStatus(data) {
            const button = createTemporaryObject(buttonComponent, root, { status: data.tag })
            waitForRendering(button)
            mouseClick(button, 100, 100)
            compare(button.presses, data.presses)
            compare(button.Accessible.name, data.label)
            compare(button.model.enabled, data.tag !== "disconnecting")
        }

        function test_animationsFollowTheStatus() {
            const button = createTemporaryObject(buttonComponent, root, { status: "connecting" })
            const ring = findChild(button, "progressRing")
            verify(ring.visible)
            button.status = "connected"
            verify(!ring.visible)
            verify(button.model.pulsing)
            button.status = "failed"
            verify(!button.model.pulsing)
            tryCompare(findChild(button, "face"), "scale", 1.0)
        }

        // Connected, the button swells to at most 3 % and back; any other status stands still.
        function test_pulseStaysWithinItsRange() {
            const button = createTemporaryObject(buttonComponent, root, { status: "connected" })
            const face = findChild(button, "face")
            tryVerify(() => face.scale > 1.005, 2500, "the pulse runs while connected")
            verify(face.scale <= 1.03)
            button.status = "disconnected"
            compare(face.scale, 1.0)
            wait(200)
            compare(face.scale, 1.0)
        }

        function test_indicatorTexts() {
            const indicator = createTemporaryObject(indicatorComponent, root, { status: "negotiating" })
            compare(indicator.Accessible.name, "Negotiating protocol...")
            indicator.status = "connected"
            indicator.proxyOnly = true
            compare(indicator.Accessible.name, "Browser protected")
            compare(indicator.model.color, Qt.color("#FF9800"))
            L10n.language = "es"
            compare(indicator.Accessible.name, "Navegador protegido")
        }

        function test_screenShowsServiceTextPlainAndRetryAndAllow() {
            const screen = createTemporaryObject(screenComponent, root)
            waitForRendering(screen)
            const detail = findChild(screen, "statusDetail")
            compare(detail.textFormat, Text.PlainText)
            compare(detail.color, Qt.color("#E53935"))
            verify(findChild(screen, "usageLine").visible)
            verify(!findChild(screen, "quotaExhausted").visible)
            const button = findChild(screen, "connectButton")
            mouseClick(button, button.width / 2, button.height / 2)
            compare(screen.viewModel.toggles, 1)
        }
    }
}
