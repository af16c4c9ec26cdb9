import QtQuick
import QtQuick.Controls.Material
import QtTest
import TarnekVpn

Item {
    id: root
    width: 400
    height: 600

    Component {
        id: errorViewComponent
        ErrorView {
            width: 400
            height: 400
            property int retries: 0
            error: ({ code: "NETWORK_ERROR", message: "propio" })
            onRetry: retries++
        }
    }
    Component {
        id: overlayComponent
        LoadingOverlay {
            width: 300
            height: 300
            property int clicks: 0
            message: "Cargando"
            id: overlay
            MouseArea { objectName: "underneath"; anchors.fill: parent; onClicked: overlay.clicks++ }
        }
    }
    Component {
        id: versionComponent
        AppVersionLabel { prefix: "v" }
    }
    Component {
        id: fakeInfo
        QtObject {
            property bool ready: true
            property string version: "1.4.2"
            property string buildNumber: "57"
        }
    }
    Component {
        id: buttonComponent
        AppButton { width: 200; text: "Conectar" }
    }
    Component {
        id: freeButtonComponent
        AppButton { text: "Conectar" }
    }
    Component {
        id: fieldComponent
        AppTextField { width: 300; label: "Correo"; reserveErrorLine: true }
    }
    Component {
        id: scrolledPage
        Flickable {
            property real contentSize: 100
            width: 200
            contentWidth: width
            contentHeight: Math.max(contentSize, height)
            ScrollBar.vertical: PageScrollBar {}
        }
    }
    Component {
        id: focoComponent
        FocoVisible { width: 80; height: 40; Item { width: 80; height: 40 } }
    }

    TestCase {
        name: "SharedViews"
        when: windowShown

        function init() { L10n.language = "es" }

        function test_retry_debounce() {
            const view = createTemporaryObject(errorViewComponent, root)
            const button = findChild(view, "retryButton")
            verify(button)
            compare(button.text, "Reintentar")
            mouseClick(button)
            mouseClick(button)
            compare(view.retries, 1)
            verify(view.busy)
            verify(!button.enabled)
            wait(500)
            verify(view.busy, "still busy before 700 ms")
            mouseClick(button)
            compare(view.retries, 1)
            tryVerify(() => !view.busy, 1000)
            mouseClick(button)
            compare(view.retries, 2)
        }

        function test_error_text_follows_language() {
            const view = createTemporaryObject(errorViewComponent, root)
            compare(view.text, "Error de conexión. Verifica tu internet.")
            L10n.language = "en"
            compare(view.text, "Connection problem. Check your internet.")
            compare(findChild(view, "retryButton").text, "Retry")
            view.error = { code: "SOMETHING_ELSE", message: "Mensaje propio" }
            compare(view.text, "Mensaje propio")
            view.error = { code: "ACCOUNT_LOCKED", message: "x", params: { minutes: 14.5 } }
            compare(view.text, "Too many failed attempts. Try again in 15 minutes.")
        }

        function test_field_errors_follow_language() {
            const details = [{ field: "password", code: "TOO_SHORT", params: { min: 8.9 } },
                             { field: "password", code: "NOT_IN_TABLE" },
                             { field: "email", code: "REQUIRED" },
                             { field: "password", code: "PASSWORD_NEEDS_NUMBER" }]
            compare(L10n.fieldErrors(details, "password"), "Necesita al menos 8 caracteres. Añade al menos un número.")
            L10n.language = "en"
            compare(L10n.fieldErrors(details, "password"), "Needs at least 8 characters. Add at least one number.")
            compare(L10n.fieldErrors(details, "name"), "")
        }

        function test_view_removed_while_busy() {
            const view = createTemporaryObject(errorViewComponent, root)
            mouseClick(findChild(view, "retryButton"))
            view.destroy()
            wait(800)  // the pending timer died with the view; no warning may appear
        }

        function test_overlay_blocks_input_only_while_loading() {
            const overlay = createTemporaryObject(overlayComponent, root)
            overlay.isLoading = true
            verify(findChild(overlay, "loadingVeil").visible)
            const spinner = findChild(overlay, "loadingSpinner")
            verify(spinner.item !== null && spinner.item.running)
            compare(spinner.item.Material.accent, Qt.color("#1A73E8"))
            mouseClick(overlay, 150, 150)
            compare(overlay.clicks, 0)
            overlay.isLoading = false
            verify(!findChild(overlay, "loadingVeil").visible)
            mouseClick(overlay, 150, 150)
            compare(overlay.clicks, 1)
        }

        function test_version_label() {
            const info = createTemporaryObject(fakeInfo, root)
            const label = createTemporaryObject(versionComponent, root, { info: info })
            compare(label.label, "v1.4.2 (57)")
            info.ready = false
            compare(label.label, "")
            compare(label.implicitHeight, 16)
        }

        function test_focus_ring_widths() {
            const filled = createTemporaryObject(buttonComponent, root, { kind: "filled" })
            const outlined = createTemporaryObject(buttonComponent, root, { kind: "outlined", y: 60 })
            compare(filled.focusBorderWidth, 0)
            compare(outlined.focusBorderWidth, 1)
            filled.forceActiveFocus(Qt.TabFocusReason)
            compare(filled.focusBorderWidth, 3)
            outlined.forceActiveFocus(Qt.TabFocusReason)
            compare(filled.focusBorderWidth, 0)
            compare(outlined.focusBorderWidth, 3)

            const foco = createTemporaryObject(focoComponent, root, { y: 120 })
            const ring = findChild(foco, "focusRing")
            verify(!ring.visible)
            foco.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            compare(ring.border.width, 3)
            compare(ring.border.color, Qt.color("#4A9AF5"))
        }

        // The spinner exists only while busy, and an icon is drawn only when the button has
        // one the icon set knows; clearing busy brings the icon back.
        function test_button_spinner_and_icon_data() {
            return [
                { tag: "plain", iconName: "", spinner: false, drawing: false },
                { tag: "icon", iconName: "ticket", spinner: false, drawing: true },
                { tag: "unknown icon", iconName: "no_such_icon", spinner: false, drawing: false },
                { tag: "busy", iconName: "", busy: true, spinner: true, drawing: false },
                { tag: "busy with icon", iconName: "ticket", busy: true, spinner: true, drawing: false }
            ]
        }

        function test_button_spinner_and_icon(data) {
            const button = createTemporaryObject(buttonComponent, root, { iconName: data.iconName, busy: !!data.busy })
            const spinner = findChild(button, "buttonSpinner")
            const icon = findChild(button, "buttonIcon")
            const drawing = findChild(icon, "iconDrawing")
            compare(spinner.item !== null, data.spinner, "spinner")
            if (data.spinner) {
                verify(spinner.item.running)
                compare(spinner.item.Material.accent, button.foreground)
            }
            compare(icon.visible && drawing.item !== null, data.drawing, "icon drawn")
            if (data.busy) {
                button.busy = false
                compare(spinner.item, null, "no spinner once no longer busy")
                compare(icon.visible && drawing.item !== null, data.iconName === "ticket", "icon back")
            }
        }

        // The Material button's geometry: the background 6 px in from the top and bottom, the
        // content between the paddings, and an implicit width that just fits the content.
        function test_button_geometry_data() {
            return [
                { tag: "filled", kind: "filled", side: 24, height: Theme.buttonHeight },
                { tag: "outlined", kind: "outlined", side: 24, height: Theme.buttonHeight },
                { tag: "text", kind: "text", side: 12, height: 40 }
            ]
        }

        function test_button_geometry(data) {
            const button = createTemporaryObject(freeButtonComponent, root, { kind: data.kind })
            compare(button.height, data.height)
            compare(button.background.y, 6)
            compare(button.background.height, data.height - 12)
            compare(button.contentItem.x, data.side)
            compare(button.contentItem.y, 12)
            verify(button.contentItem.implicitWidth > 0)
            compare(button.implicitWidth, button.contentItem.implicitWidth + 2 * data.side)
            compare(button.contentItem.width, button.width - 2 * data.side)
        }

        // The ring marks keyboard focus only: a press focuses without one, Tab draws it.
        function test_focus_ring_only_for_keyboard_focus() {
            const other = createTemporaryObject(buttonComponent, root, { y: 200 })
            const foco = createTemporaryObject(focoComponent, root, { y: 120 })
            const ring = findChild(foco, "focusRing")
            mouseClick(foco)
            verify(foco.activeFocus)
            verify(!ring.visible)
            other.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(foco.activeFocus)
            verify(ring.visible)
            // Focus handed back without a key (a closing popup does that) draws no ring.
            other.forceActiveFocus(Qt.MouseFocusReason)
            foco.forceActiveFocus(Qt.OtherFocusReason)
            verify(!ring.visible)
        }

        // The container shows in every state and both themes: fill and a 1 px border at rest,
        // the error border, the 2 px accent border while focused.
        function test_text_field_container_data() {
            return [
                { tag: "light", mode: "light", fill: "#F8F9FA", border: "#E0E0E0", accent: "#1A73E8" },
                { tag: "dark", mode: "dark", fill: "#1E1E1E", border: "#424242", accent: "#4A9AF5" }
            ]
        }
        function test_text_field_container(data) {
            Theme.mode = data.mode
            const field = createTemporaryObject(fieldComponent, root, { y: 300 })
            const background = field.field.background
            tryCompare(background, "color", Qt.color(data.fill))
            compare(background.border.width, 1)
            tryCompare(background.border, "color", Qt.color(data.border))
            field.errorText = "Ingresa tu correo"
            compare(background.border.width, 1)
            compare(background.border.color, Qt.color("#E53935"))
            field.errorText = ""
            field.field.forceActiveFocus(Qt.TabFocusReason)
            compare(background.border.width, 2)
            tryCompare(background.border, "color", Qt.color(data.accent))
            Theme.mode = "light"
        }

        // With the error line's space kept, showing an error moves nothing below the field.
        function test_error_line_space_is_kept() {
            const field = createTemporaryObject(fieldComponent, root, { y: 300 })
            waitForRendering(field)
            const before = field.implicitHeight
            field.errorText = "Ingresa tu correo"
            compare(field.implicitHeight, before)
        }

        // A page is made before its first layout gives it a height: content that then fits never
        // shows the handle (not even fading out); content that does not fit keeps it on.
        function test_scroll_bar_shows_only_while_the_page_overflows() {
            const page = createTemporaryObject(scrolledPage, root, { height: 0 })
            const bar = page.ScrollBar.vertical
            const handle = bar.contentItem
            let shown = handle.opacity > 0
            handle.opacityChanged.connect(() => { if (handle.opacity > 0) shown = true })
            page.height = 300
            wait(300)
            verify(!shown, "the handle of a page that fits was shown")
            compare(bar.policy, ScrollBar.AsNeeded)
            page.contentSize = 900
            compare(bar.policy, ScrollBar.AlwaysOn)
            tryVerify(() => handle.opacity > 0, 1000, "the handle of a page that overflows is shown")
        }
    }
}
