import QtQuick
import QtQuick.Templates as T

// Gives the keyboard focus back to the item that held it when `popup` opened, once the popup
// has closed (Escape, a choice, a press outside), with its focus mark when it had one. Nothing
// happens when the focus has meanwhile gone to another popup, or the opener no longer shows.
QtObject {
    id: root
    required property T.Popup popup
    property Item opener: null
    property bool openerMarked: false

    readonly property Connections watch: Connections {
        target: root.popup
        function onAboutToShow() {
            const host = root.popup.parent
            const focused = host && host.Window.window ? host.Window.window.activeFocusItem : null
            root.opener = focused && !root.inPopup(focused) ? focused : null
            root.openerMarked = root.opener !== null && root.opener.visualFocus === true
        }
        function onClosed() {
            const opener = root.opener
            root.opener = null
            if (!opener || !opener.visible || !opener.enabled || !opener.Window.window)
                return
            const focused = opener.Window.window.activeFocusItem
            if (focused && root.inPopup(focused))
                return
            if (opener.activeFocus) {
                // Back already (the overlay gives it back), but without its focus mark.
                if (!root.openerMarked || opener.visualFocus)
                    return
                opener.focus = false
            }
            opener.forceActiveFocus(root.openerMarked ? Qt.TabFocusReason : Qt.OtherFocusReason)
        }
    }

    // Whether `item` sits in an open popup (the overlay holds every popup's own item, the
    // parent of its content).
    function inPopup(item) {
        const own = root.popup.contentItem ? root.popup.contentItem.parent : null
        const overlay = own ? own.parent : null
        if (!overlay)
            return false
        for (let i = item; i; i = i.parent) {
            if (i === overlay)
                return true
        }
        return false
    }
}
