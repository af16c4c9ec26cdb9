import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

// Drawn icons and rings inside a popup that closes and opens again: a closed popup is taken out
// of the scene, and no Shape may come back with the renderer it had before (it would mistake a
// new scene-graph node for its old one). Each opening draws with Shapes of its own.
Item {
    id: root
    width: 420
    height: 520

    Component {
        id: appIcon
        AppIcon { name: "speed"; color: "#000000"; size: 48 }
    }
    Component {
        id: signInIcon
        SignInIcon { name: "mail"; color: "#000000"; size: 48 }
    }
    Component {
        id: connectButton
        ConnectButton { status: "connecting" }
    }
    Component {
        id: popupWith
        Popup {
            id: popup
            property Component shown
            x: 20
            y: 20
            padding: 0
            background: null
            contentItem: Item {
                implicitWidth: 240
                implicitHeight: 240
                Loader { id: content; sourceComponent: popup.shown }
            }
        }
    }

    TestCase {
        name: "ShapesInPopups"
        when: windowShown

        function shapesUnder(item) {
            let found = []
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (String(child).startsWith("QQuickShape")) found.push(child)
                found = found.concat(shapesUnder(child))
            }
            return found
        }

        // Pixels the drawing covered (the popup has no background of its own).
        function drawnPixels(item) {
            const image = grabImage(item)
            let count = 0
            for (let x = 0; x < item.width; x += 4) {
                for (let y = 0; y < item.height; y += 4) {
                    if (image.pixel(x, y).a > 0.5) ++count
                }
            }
            return count
        }

        function test_every_opening_draws_with_new_shapes_data() {
            return [
                { tag: "app icon", component: appIcon },
                { tag: "sign-in icon", component: signInIcon },
                { tag: "connect button ring", component: connectButton }
            ]
        }

        function test_every_opening_draws_with_new_shapes(data) {
            const popup = createTemporaryObject(popupWith, root, { shown: data.component })
            let before = []
            for (let round = 0; round < 2; ++round) {
                popup.open()
                tryVerify(() => popup.opened, 2000)
                waitForRendering(popup.contentItem)
                const shapes = shapesUnder(popup.contentItem)
                verify(shapes.length > 0, "a Shape draws while the popup shows")
                for (const s of shapes) verify(before.indexOf(s) < 0, "a Shape of an earlier opening came back")
                verify(drawnPixels(popup.contentItem) > 5, "the drawing shows after opening " + round)
                before = before.concat(shapes)

                popup.close()
                tryVerify(() => !popup.visible, 2000)
                compare(shapesUnder(popup.contentItem).length, 0, "no Shape stays with the closed popup")
            }
        }
    }
}
