import QtQuick
import QtQuick.Controls.Material
import QtTest
import TarnekVpn

// The switch's thumb shows in both themes and both positions, whatever the scene graph can draw
// (these tests run on the software one, which draws no shader effects).
Item {
    id: root
    width: 200
    height: 100

    Component {
        id: sample
        Rectangle {
            property alias control: control
            width: 120
            height: 60
            color: Material.theme === Material.Dark ? "#2C2C2C" : "#FFFFFF"
            AppSwitch { id: control; anchors.centerIn: parent }
        }
    }

    TestCase {
        name: "AppSwitch"
        when: windowShown

        function distance(a, b) {
            return Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)
        }

        function test_thumb_shows_data() {
            return [
                { tag: "light off", theme: Material.Light, checked: false },
                { tag: "light on", theme: Material.Light, checked: true },
                { tag: "dark off", theme: Material.Dark, checked: false },
                { tag: "dark on", theme: Material.Dark, checked: true }
            ]
        }

        function test_thumb_shows(data) {
            const box = createTemporaryObject(sample, root)
            box.Material.theme = data.theme
            box.control.checked = data.checked
            const indicator = box.control.indicator
            const handle = indicator.handle
            tryVerify(() => Math.abs(handle.x - (data.checked ? indicator.width - handle.width : 0)) < 0.5, 2000)
            verify(box.control.enabled)
            waitForRendering(box)
            const image = grabImage(box)
            const thumb = handle.mapToItem(box, handle.width / 2, handle.height / 2)
            // The end of the track the thumb is away from.
            const away = indicator.mapToItem(box, data.checked ? 4 : indicator.width - 4, indicator.height / 2)
            const thumbColour = image.pixel(Math.round(thumb.x), Math.round(thumb.y))
            const trackColour = image.pixel(Math.round(away.x), Math.round(away.y))
            verify(distance(thumbColour, trackColour) > 0.15,
                   "thumb " + thumbColour + " stands out from the track " + trackColour)
        }
    }
}
