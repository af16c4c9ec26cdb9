import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

// The desktop: the television flag is off, so the field passes every key through and no
// on-screen keyboard or directional move ever happens.
Item {
    id: root
    width: 400
    height: 300

    property int returnsSeen: 0
    property int downsSeen: 0

    Item {
        id: page
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Return) root.returnsSeen++
            if (event.key === Qt.Key_Down) root.downsSeen++
        }
        Column {
            TvTextInput {
                id: input
                width: 300
                label: "Correo"
                builder: Component { TextField { objectName: "upper" } }
            }
            TextField { id: below; objectName: "below"; width: 300 }
        }
    }

    TestCase {
        name: "TvFlagOff"
        when: windowShown

        function test_keys_pass_through_and_nothing_opens() {
            compare(TvLayout.esTele, false)
            compare(TvLayout.grosorDelCerco, 3)
            compare(input.bindings.tvActive, false)
            input.field.forceActiveFocus()
            verify(input.field.activeFocus)
            keyClick(Qt.Key_Return)
            compare(input.teclado, null, "no on-screen keyboard")
            keyClick(Qt.Key_Down)
            verify(input.field.activeFocus, "the arrow moves no focus")
            verify(!below.activeFocus)
            compare(root.downsSeen, 1, "the arrow reaches the page")
            compare(root.returnsSeen, 1, "Return reaches the page")
        }
    }
}
