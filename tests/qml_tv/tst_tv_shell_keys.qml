import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

// The page/bar key rules and the text field's keys with the television flag on.
Item {
    id: root
    width: 800
    height: 600
    // Keys no handler used reach the root.
    property var llegadas: []
    Keys.onPressed: (event) => llegadas.push(event.key)

    FocoEntreCuerpoYBarra {
        id: shell
        anchors.fill: parent
        currentIndex: 1
        bodyFocus: () => page
        body: Item {
            id: page
            AppTopBar { id: topBar; width: parent.width; title: "T"
                FocoVisible { id: barButton; objectName: "barButton"; x: 700; width: 40; height: 40 }
            }
            FocoVisible { id: top; objectName: "top"; x: 20; y: 100; width: 200; height: 40 }
            TvTextInput {
                id: input
                objectName: "input"
                x: 20; y: 200; width: 200
                label: "Email"
                builder: TextField { objectName: "field"; width: 200 }
            }
            FocoVisible { id: right; objectName: "right"; x: 400; y: 200; width: 200; height: 40 }
            FocoVisible { id: bottom; objectName: "bottom"; x: 20; y: 300; width: 200; height: 40 }
        }
        bar: Item {
            id: tabs
            implicitHeight: 60
            property bool tabsShown: true
            Row {
                Repeater {
                    model: 3
                    FocoVisible { objectName: "tab" + index; visible: tabs.tabsShown; width: 100; height: 60 }
                }
            }
        }
    }

    TestCase {
        name: "TvShellKeys"
        when: windowShown

        function focusedName() { return root.Window.activeFocusItem ? root.Window.activeFocusItem.objectName : "" }
        function init() {
            tabs.tabsShown = true
            // Out of the bar first: a tab change while the bar has the focus refocuses it a
            // frame later, which a slow run would see land inside the next test.
            top.forceActiveFocus(Qt.TabFocusReason)
            shell.currentIndex = 1
            shell.recordado = null
            if (input.teclado) input.teclado.close()
            tryCompare(input, "teclado", null)
            input.field.text = ""
            root.llegadas = []
        }

        function test_entryKeyMovesOnThePageWhenItCan() {
            top.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusedName(), "field")
        }

        function test_entryKeyEntersTheBarAtTheCurrentTabAndExitReturns() {
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusedName(), "tab1")
            compare(shell.recordado, bottom)
            keyClick(Qt.Key_Down)  // entry key in the bar: passed on, the focus stays
            compare(focusedName(), "tab1")
            keyClick(Qt.Key_Up)
            compare(focusedName(), "bottom")
        }

        function test_exitKeyFallsBackToTheFirstControlOutsideTheAppBar() {
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            bottom.visible = false
            keyClick(Qt.Key_Up)
            compare(focusedName(), "top")
            bottom.visible = true
        }

        function test_exitKeyOnThePageIsPassedOn() {
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Up)
            compare(focusedName(), "bottom")
            compare(root.llegadas, [Qt.Key_Up])
        }

        function test_entryKeyInTheBarIsPassedOn() {
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(root.llegadas, [])
            keyClick(Qt.Key_Down)
            compare(focusedName(), "tab1")
            compare(root.llegadas, [Qt.Key_Down])
        }

        function test_barWithoutTabsPassesTheEntryKeyOn() {
            tabs.tabsShown = false
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusedName(), "bottom")
            compare(shell.recordado, null)
            compare(root.llegadas, [Qt.Key_Down])
        }

        function test_currentTabIsClamped() {
            shell.currentIndex = 7
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusedName(), "tab2")
        }

        function test_tabChangeRefocusesWhenTheBarLostTheFocus() {
            bottom.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Down)
            compare(focusedName(), "tab1")
            shell.currentIndex = 2
            findChild(shell, "tab1").visible = false  // the focused tab goes away in the same turn
            verify(focusedName() !== "tab2")
            tryVerify(() => focusedName() === "tab2")
            findChild(shell, "tab1").visible = true
        }

        function test_fieldKeys_data() {
            return [
                { tag: "Select opens", key: Qt.Key_Select, opens: true, focus: "" },
                { tag: "Return opens", key: Qt.Key_Return, opens: true, focus: "" },
                { tag: "keypad Enter opens", key: Qt.Key_Enter, opens: true, focus: "" },
                { tag: "Right moves", key: Qt.Key_Right, opens: false, focus: "right" },
                { tag: "Up moves", key: Qt.Key_Up, opens: false, focus: "top" },
                { tag: "a letter passes on", key: Qt.Key_A, opens: false, focus: "field" },
            ]
        }
        function test_fieldKeys(data) {
            input.field.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(input.teclado !== null, data.opens)
            if (!data.opens) compare(focusedName(), data.focus)
        }

        function test_bindingsCarryTheHint() {
            verify(input.bindings.tvActive)
            compare(input.bindings.hint, L10n.t("Press OK on the remote to type", "Pulsa OK en el mando para escribir"))
            verify(typeof input.bindings.open === "function")
        }

        function test_releaseIsPassedOn() {
            input.field.forceActiveFocus(Qt.TabFocusReason)
            keyRelease(Qt.Key_Return)
            compare(input.teclado, null)
        }
    }
}
