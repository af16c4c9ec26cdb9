import QtQuick
import TarnekVpn

// Hosts a text field built by `builder`. Off television the field passes through unchanged:
// the bindings say `tvActive: false` and no key is intercepted. On television the bindings
// carry `open` and the remote's hint; OK (Select, Return, keypad Enter) opens the on-screen
// keyboard over `controller` (the built field unless given), and the arrows move the focus.
Item {
    id: root
    property Component builder
    property string label
    property Item controller: loader.item
    property bool obscureText: false
    property int keyboardType: TvKeyboardModel.Text
    property int maxLength: 0
    // Applied to the whole text after each key (the field's transform; Item.transform is taken).
    property var textTransform: null
    readonly property var bindings: TvLayout.esTele
        ? ({ tvActive: true, open: root.open, hint: L10n.t("Press OK on the remote to type", "Pulsa OK en el mando para escribir") })
        : ({ tvActive: false })
    readonly property alias field: loader.item
    // The open keyboard sheet, or null.
    property var teclado: null

    implicitWidth: loader.implicitWidth
    implicitHeight: loader.implicitHeight

    function open() {
        if (teclado) return teclado
        teclado = TvKeyboard.showTvKeyboard(root, root.controller, root.keyboardType, root.label,
                                            root.maxLength, root.obscureText, root.textTransform)
        teclado.closed.connect(() => { root.teclado = null })
        return teclado
    }

    Loader {
        id: loader
        width: parent.width
        sourceComponent: root.builder
    }

    TvKeyHandler {
        enabled: TvLayout.esTele
        scope: root
        onPressed: (event) => {
            if (event.isAutoRepeat) return
            switch (event.key) {
            case Qt.Key_Select:
            case Qt.Key_Return:
            case Qt.Key_Enter:
                root.open()
                event.accepted = true
                return
            }
            const dirs = { [Qt.Key_Up]: TvFocus.Up, [Qt.Key_Down]: TvFocus.Down, [Qt.Key_Left]: TvFocus.Left, [Qt.Key_Right]: TvFocus.Right }
            const dir = dirs[event.key]
            const from = root.Window.activeFocusItem
            if (dir !== undefined && from) event.accepted = TvFocus.move(from, dir)
        }
    }
}
