import QtQuick
import QtQuick.Controls
import QtTest
import TarnekVpn

// The rail, the grid and the on-screen keyboard with the television flag on.
Item {
    id: root
    width: 1280
    height: 720

    CarrilDeTele {
        id: rail
        height: parent.height
        destinations: [
            { icon: "shield", selectedIcon: "shield_filled", label: "Inicio" },
            { icon: "settings", selectedIcon: "settings_filled", label: "Ajustes con un nombre muy largo" }
        ]
        selectedIndex: 1
        property var elegidos: []
        onSelect: (index) => elegidos.push(index)
    }

    FilasDeTele {
        id: grid
        x: 220
        width: 1000
        columns: 3
        spacing: 12
        Repeater { model: 4; Rectangle { height: 50 } }
    }

    TextField { id: field; objectName: "field"; x: 220; y: 300; width: 200 }

    TestCase {
        name: "TvViews"
        when: windowShown

        function test_railSelectionAndActivation() {
            compare(rail.width, 200)
            const first = findChild(rail, "destino0"), second = findChild(rail, "destino1")
            verify(second.selected)
            verify(!first.selected)
            compare(second.height, 56)
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            second.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(rail.elegidos, [0, 1])
            rail.selectedIndex = 0
            verify(first.selected)
        }

        function test_railMouseClickSelects() {
            rail.elegidos = []
            mouseClick(findChild(rail, "destino0"))
            mouseClick(findChild(rail, "destino1"))
            compare(rail.elegidos, [0, 1])
            rail.elegidos = []
        }

        function test_gridWidthsAndWrap() {
            const cells = []
            for (let i = 0; i < grid.children.length; ++i)
                if (grid.children[i] instanceof Rectangle) cells.push(grid.children[i])
            compare(cells.length, 4)
            for (const c of cells) fuzzyCompare(c.width, 325.333, 0.001)
            fuzzyCompare(cells[1].x, 337.333, 0.001)
            compare(cells[3].x, 0)
            compare(cells[3].y, 62)
        }

        function open(props) {
            field.text = props.text || ""
            const sheet = TvKeyboard.showTvKeyboard(root, field, props.type || TvKeyboardModel.Text, "Título",
                                                   props.max || 0, !!props.obscure, null)
            tryCompare(sheet, "opened", true)
            return sheet
        }
        function close(sheet) {
            sheet.close()
            tryVerify(() => sheet.visible !== true)
        }

        function test_keysTypeIntoTheFieldAndDoneCloses() {
            const sheet = open({})
            compare(root.Window.activeFocusItem.objectName, "tv-keyboard-shift")
            mouseClick(findChild(sheet.contentItem, "tv-key-h"))
            mouseClick(findChild(sheet.contentItem, "tv-keyboard-shift"))
            compare(findChild(sheet.contentItem, "tv-key-i").Accessible.name, "I")
            mouseClick(findChild(sheet.contentItem, "tv-key-i"))
            mouseClick(findChild(sheet.contentItem, "tv-keyboard-space"))
            compare(field.text, "hI ")
            compare(field.cursorPosition, 3)
            compare(findChild(sheet.contentItem, "tv-keyboard-preview").text, "hI ")
            mouseClick(findChild(sheet.contentItem, "tv-keyboard-backspace"))
            compare(field.text, "hI")
            // arrows move between keys: right of Caps is Symbols
            findChild(sheet.contentItem, "tv-keyboard-shift").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(root.Window.activeFocusItem.objectName, "tv-keyboard-symbols")
            keyClick(Qt.Key_Return)
            verify(findChild(sheet.contentItem, "tv-key-!").visible)
            mouseClick(findChild(sheet.contentItem, "tv-keyboard-done"))
            tryVerify(() => sheet.visible !== true)
        }

        function test_numbersOnlyFocusesDeleteAndHidesLetters() {
            const sheet = open({ type: TvKeyboardModel.Phone, text: "12" })
            compare(root.Window.activeFocusItem.objectName, "tv-keyboard-backspace")
            compare(findChild(sheet.contentItem, "tv-key-q"), null)
            verify(!findChild(sheet.contentItem, "tv-keyboard-shift").visible)
            close(sheet)
        }

        function test_obscuredPreviewAndEye() {
            const sheet = open({ obscure: true, text: "abc" })
            const preview = findChild(sheet.contentItem, "tv-keyboard-preview")
            compare(preview.text, "•••")
            compare(preview.Accessible.name, "•••")
            const eye = findChild(sheet.contentItem, "tv-keyboard-eye")
            compare(eye.Accessible.name, L10n.t("Show password", "Mostrar la contraseña"))
            mouseClick(eye)
            compare(preview.text, "abc")
            compare(eye.Accessible.name, L10n.t("Hide password", "Ocultar la contraseña"))
            close(sheet)
        }

        // An open sheet goes with the item it was opened over: no warning, and its closing does
        // not touch the field.
        function test_openSheetGoesWithItsOwner() {
            const owner = createTemporaryQmlObject("import QtQuick; Item {}", root)
            field.text = "ab"
            const sheet = TvKeyboard.showTvKeyboard(owner, field, TvKeyboardModel.Text, "Título", 0, false, null)
            tryCompare(sheet, "opened", true)
            owner.destroy()
            tryVerify(() => sheet.opened === undefined)
            compare(field.text, "ab")
        }

        function test_sheetKeepsWithinTheSafeArea() {
            const sheet = open({})
            compare(sheet.x, 64)
            verify(sheet.y + sheet.height <= root.height - 36 + 0.5)
            verify(sheet.y >= 36 - 0.5)
            close(sheet)
        }
    }
}
