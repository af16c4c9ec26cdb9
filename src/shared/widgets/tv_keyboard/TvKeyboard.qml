pragma Singleton
import QtQuick

// `TvKeyboard.showTvKeyboard(...)`: opens the on-screen keyboard as a modal bottom sheet over
// `context`'s window, typing into `controller`. Answers the sheet; it emits `closed` once and
// destroys itself afterwards.
QtObject {
    // Loaded by name when first used: a type reference here would make the module's singleton
    // depend on a file that imports the module.
    property Component hoja: null

    function showTvKeyboard(context, controller, keyboardType, title, maxLength, obscureText, transform) {
        if (!hoja) hoja = Qt.createComponent("TvKeyboardSheet.qml")
        const sheet = hoja.createObject(context, {
            controller: controller,
            keyboardType: keyboardType || 0,
            title: title || "",
            maxLength: maxLength || 0,
            obscureText: !!obscureText,
            transform: transform || null
        })
        if (!sheet) {
            console.error("TvKeyboard: " + hoja.errorString())
            return null
        }
        // A sheet destroyed with the item it was opened over reports `closed` from its own
        // destructor, when its properties already read as undefined: only a live sheet is
        // destroyed here.
        sheet.closed.connect(() => { if (sheet.parent !== undefined) sheet.destroy() })
        sheet.open()
        return sheet
    }
}
