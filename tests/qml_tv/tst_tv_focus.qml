import QtQuick
import QtTest
import TarnekVpn

// Directional focus with the television flag on.
Item {
    id: root
    width: 600
    height: 400

    //  a  b  c
    //  d     f        (e hidden, g disabled below f)
    Item {
        id: scope
        anchors.fill: parent
        FocoVisible { id: a; objectName: "a"; x: 10;  y: 10;  width: 80; height: 40 }
        FocoVisible { id: b; objectName: "b"; x: 110; y: 10;  width: 80; height: 40 }
        FocoVisible { id: c; objectName: "c"; x: 210; y: 10;  width: 80; height: 40 }
        FocoVisible { id: d; objectName: "d"; x: 10;  y: 100; width: 80; height: 40 }
        FocoVisible { id: e; objectName: "e"; x: 110; y: 100; width: 80; height: 40; visible: false }
        FocoVisible { id: f; objectName: "f"; x: 210; y: 100; width: 80; height: 40 }
        FocoVisible { id: g; objectName: "g"; x: 210; y: 200; width: 80; height: 40; enabled: false }
        Rectangle { x: 110; y: 200; width: 80; height: 40 }  // not focusable
    }
    Item {
        id: otherScope
        x: 400; y: 0; width: 200; height: 400
        FocoVisible { id: h; objectName: "h"; x: 10; y: 10; width: 80; height: 40 }
    }

    TestCase {
        name: "TvFocus"
        when: windowShown

        function test_flagIsOnForThisRun() {
            verify(TvLayout.esTele)
            compare(TvLayout.grosorDelCerco, 4)
            verify(TvLayout.dosColumnas(800))
        }

        function test_movesToTheNearestShownEnabledItem_data() {
            return [
                { tag: "right from a", from: "a", dir: TvFocus.Right, to: "b" },
                { tag: "down from a", from: "a", dir: TvFocus.Down, to: "d" },
                { tag: "right from d skips the hidden one", from: "d", dir: TvFocus.Right, to: "f" },
                { tag: "left from f skips the hidden one", from: "f", dir: TvFocus.Left, to: "d" },
                { tag: "up from f", from: "f", dir: TvFocus.Up, to: "c" },
                { tag: "right from c stays inside the scope", from: "c", dir: TvFocus.Right, to: "" },
                { tag: "down from f skips the disabled one", from: "f", dir: TvFocus.Down, to: "" },
                { tag: "up from a", from: "a", dir: TvFocus.Up, to: "" },
            ]
        }
        function test_movesToTheNearestShownEnabledItem(data) {
            const items = { a: a, b: b, c: c, d: d, f: f }
            const from = items[data.from]
            from.forceActiveFocus(Qt.TabFocusReason)
            const moved = TvFocus.move(from, data.dir, scope)
            compare(moved, data.to !== "")
            compare(root.Window.activeFocusItem.objectName, data.to !== "" ? data.to : data.from)
        }

        function test_theWholeWindowWithoutAScope() {
            c.forceActiveFocus(Qt.TabFocusReason)
            verify(TvFocus.move(c, TvFocus.Right))
            verify(h.activeFocus)
            // A moved focus comes from the keyboard, so the ring shows at the television width.
            verify(h.focused)
            compare(findChild(h, "focusRing").border.width, 4)
        }
    }
}
