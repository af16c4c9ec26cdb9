import QtQuick
import TarnekVpn

// The tab pages and the tab bar: pages fill the space, the bar sits below ("abajo") or on the
// left ("izquierda", the television rail). Off television nothing else happens: arrow keys are
// not intercepted. On television the bar sits in its own focus scope and the entry key (Down
// below, Left on the left) takes the focus from the page into the bar once ordinary movement
// finds nothing further; the exit key (Up / Right) brings it back to the page.
Item {
    id: root
    property Item body
    property Item bar
    property string side: "abajo"   // "abajo" or "izquierda"
    property int currentIndex: 0
    // Gives the focus scope of the visible page (an Item), or absent.
    property var bodyFocus: null
    // The page control that had the focus when the bar took it.
    property Item recordado: null
    readonly property bool enLaBarra: barScope.activeFocus

    onBodyChanged: layout()
    onBarChanged: layout()
    onWidthChanged: layout()
    onHeightChanged: layout()
    onSideChanged: layout()
    Component.onCompleted: layout()

    function layout() {
        if (!body || !bar) return
        const tele = TvLayout.esTele
        body.parent = root
        bar.parent = tele ? barScope : root
        const host = tele ? barScope : bar
        if (side === "izquierda") {
            host.x = 0; host.y = 0; host.height = height
            if (tele) {
                // A bar that stood below before keeps that width otherwise.
                if (bar.implicitWidth > 0) bar.width = bar.implicitWidth
                host.width = bar.width; bar.x = 0; bar.y = 0; bar.height = height
            }
            body.x = bar.width; body.y = 0; body.width = width - bar.width; body.height = height
        } else {
            host.x = 0; host.width = width; host.y = height - bar.implicitHeight; host.height = bar.implicitHeight
            if (tele) { bar.x = 0; bar.y = 0; bar.width = width; bar.height = bar.implicitHeight }
            body.x = 0; body.y = 0; body.width = width; body.height = height - bar.implicitHeight
        }
    }

    FocusScope {
        id: barScope
        objectName: "barra de pestañas"
        readonly property bool tvAmbitoPropio: true
        visible: TvLayout.esTele
    }

    function dentro(item, scope) {
        for (let p = item; p; p = p.parent) if (p === scope) return true
        return false
    }
    function posicion(item) { return item.mapToItem(null, 0, 0) }

    // Whether a shown control inside the bar (not the bar's scope itself) has the focus; a
    // hidden item keeps the focus in Qt Quick, so it does not count.
    function pestanaConFoco() {
        const f = root.Window.activeFocusItem
        return !!f && f !== barScope && f.visible && dentro(f, barScope)
    }

    // Focuses the bar's tab at `currentIndex` (clamped); false when it has no focusable tab.
    function enfocarPestana() {
        const tabs = TvFocus.focusables(barScope)
        if (tabs.length === 0) return false
        const key = side === "izquierda" ? (t => posicion(t).y) : (t => posicion(t).x)
        tabs.sort((a, b) => key(a) - key(b))
        tabs[Math.max(0, Math.min(currentIndex, tabs.length - 1))].forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    function dentroDeBarraDeApp(item, page) {
        for (let p = item; p && p !== page; p = p.parent) if (p instanceof AppTopBar) return true
        return false
    }

    // Back to the page: the remembered control while it is still usable, else the page's first
    // control by top then left edge that is not in an app bar.
    function volverALaPagina() {
        const page = typeof bodyFocus === "function" ? bodyFocus() : null
        if (!page) return false
        const r = recordado
        if (r && r.visible && r.enabled && r.activeFocusOnTab && dentro(r, page)) {
            r.forceActiveFocus(Qt.TabFocusReason)
            return r.activeFocus
        }
        const controls = TvFocus.focusables(page)
        if (controls.length === 0) return false
        controls.sort((a, b) => {
            const pa = posicion(a), pb = posicion(b)
            return pa.y !== pb.y ? pa.y - pb.y : pa.x - pb.x
        })
        const first = controls.find(c => !dentroDeBarraDeApp(c, page)) || controls[0]
        first.forceActiveFocus(Qt.TabFocusReason)
        return first.activeFocus
    }

    TvKeyHandler {
        enabled: TvLayout.esTele
        scope: root
        onPressed: (event) => {
            const entry = root.side === "izquierda" ? Qt.Key_Left : Qt.Key_Down
            const exit = root.side === "izquierda" ? Qt.Key_Right : Qt.Key_Up
            const focused = root.Window.activeFocusItem
            if (!focused) return
            if (event.key === entry && !root.enLaBarra) {
                const dir = root.side === "izquierda" ? TvFocus.Left : TvFocus.Down
                if (TvFocus.move(focused, dir, root.body)) { event.accepted = true; return }
                if (root.enfocarPestana()) {
                    if (!TvFocus.isFocusScope(focused)) root.recordado = focused
                    event.accepted = true
                }
            } else if (event.key === exit && root.enLaBarra) {
                event.accepted = root.volverALaPagina()
            }
        }
    }

    // A tab change while the bar has the focus: focus the bar's tab again after a frame.
    onCurrentIndexChanged: if (TvLayout.esTele && enLaBarra) refoco.restart()
    Timer {
        id: refoco
        interval: 16
        onTriggered: if (root.visible && !root.pestanaConFoco()) root.enfocarPestana()
    }
}
