import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarnekVpn

// Television scenes, rendered with the television flag on by tv_main.cpp.
ApplicationWindow {
    id: window
    width: 1280
    height: 720
    visible: true
    color: Theme.pageBackground
    font.family: Theme.fontFamily
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.accent

    readonly property var scenes: ["tv_shell", "tv_field", "tv_grid", "tv_keyboard_letters", "tv_keyboard_caps",
                                    "tv_keyboard_symbols", "tv_keyboard_email", "tv_keyboard_numbers",
                                    "tv_keyboard_obscured", "tv_keyboard_revealed"]
    property string scene: "tv_shell"
    property var sheet: null

    function prepare() {
        if (sheet) { sheet.close(); sheet = null }  // a closed sheet destroys itself
        if (scene === "tv_shell") {
            router.irA(0)
            shellFocus.start()
        } else if (scene === "tv_field") {
            hintField.field.forceActiveFocus(Qt.TabFocusReason)
        } else if (scene.startsWith("tv_keyboard_")) {
            const kind = scene.substring(12)
            const type = kind === "email" ? TvKeyboardModel.Email : kind === "numbers" ? TvKeyboardModel.Number : TvKeyboardModel.Text
            target.text = kind === "numbers" ? "4821" : kind === "email" ? "ana@correo" : kind === "obscured" || kind === "revealed" ? "clave123" : "Hola"
            sheet = TvKeyboard.showTvKeyboard(window.contentItem, target, type,
                                              kind === "email" ? L10n.t("Email", "Correo electrónico")
                                              : kind === "numbers" ? L10n.t("Code", "Código")
                                              : kind === "obscured" || kind === "revealed" ? L10n.t("Password", "Contraseña")
                                              : L10n.t("Name", "Nombre"),
                                              0, kind === "obscured" || kind === "revealed", null)
            if (kind === "caps") sheet.keyboard.toggleCaps()
            if (kind === "symbols") sheet.keyboard.toggleSymbols()
            if (kind === "revealed") sheet.keyboard.toggleReveal()
        }
    }

    AppRouterModel { id: router; status: "authenticated"; signedIn: true; role: "user" }
    AppRouterView { id: shellView; anchors.fill: parent; visible: window.scene === "tv_shell"; router: router }
    // Focus a tab of the rail the way a remote would: Left from the page's first control.
    Timer {
        id: shellFocus
        interval: 150
        onTriggered: {
            const rail = findByName(shellView, "carrilDeTele")
            if (!rail) return
            const tabs = TvFocus.focusables(rail)
            if (tabs.length > 0) tabs[0].forceActiveFocus(Qt.TabFocusReason)
        }
    }
    function findByName(item, name) {
        if (!item) return null
        if (item.objectName === name) return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findByName(item.children[i], name)
            if (found) return found
        }
        return null
    }

    Item {
        anchors.fill: parent
        visible: window.scene === "tv_field"
        TvTextInput {
            id: hintField
            x: 120; y: 120; width: 480
            label: L10n.t("Email", "Correo electrónico")
            controller: field ? field.field : null
            builder: AppTextField {
                width: 480
                label: hintField.label
                readOnly: hintField.bindings.tvActive
            }
        }
        Text {
            x: 120
            y: hintField.y + hintField.height + 8
            text: hintField.bindings.hint || ""
            font: Theme.bodyMedium
            color: Theme.textSecondary
        }
    }

    FilasDeTele {
        x: 64; y: 36
        width: parent.width - 128
        visible: window.scene === "tv_grid"
        columns: 2
        spacing: 16
        Repeater {
            model: 4
            AppCard {
                height: 140
                Text {
                    anchors.centerIn: parent
                    text: L10n.t("Server ", "Servidor ") + (index + 1)
                    font: Theme.titleMedium
                    color: Theme.textPrimary
                }
            }
        }
    }

    // The field the keyboard scenes type into.
    TextInput { id: target; visible: false }
}
