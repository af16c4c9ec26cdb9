import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import TarnekVpn

// The on-screen television keyboard as a modal bottom sheet over a TvKeyboardModel: a header
// with the title, a one-line preview, the eye button of a hidden field and "Done"; the digit
// row; letters or symbols; the extra row; and the wide keys. The typed text goes straight to
// `controller` (a text field) with the cursor at the end.
Popup {
    id: sheet
    property Item controller
    property alias obscureText: teclado.obscureText
    property alias keyboardType: teclado.keyboardType
    property alias maxLength: teclado.maxLength
    property alias transform: teclado.transform
    property string title
    readonly property TvKeyboardModel keyboard: teclado

    parent: Overlay.overlay
    modal: true
    Overlay.modal: ModalScrim {}
    readonly property var margen: parent ? TvLayout.margenSeguro(parent.width, parent.height) : ({ left: 0, right: 0, top: 0, bottom: 0 })
    width: parent ? parent.width - margen.left - margen.right : 360
    height: parent ? Math.min(implicitHeight, parent.height - margen.top - margen.bottom) : implicitHeight
    x: margen.left
    y: parent ? parent.height - margen.bottom - height : 0
    padding: 24
    closePolicy: Popup.CloseOnEscape
    focus: true

    TvKeyboardModel {
        id: teclado
        text: sheet.controller ? sheet.controller.text : ""
        onTextChanged: {
            if (!sheet.controller || sheet.controller.text === text) return
            sheet.controller.text = text
            sheet.controller.cursorPosition = text.length
        }
    }

    function teclaInicial() { return teclado.firstFocus === "backspace" ? borrar : mayusculas }
    onOpened: teclaInicial().forceActiveFocus(Qt.TabFocusReason)

    background: Rectangle {
        color: Theme.card
        radius: 28
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 28; color: parent.color }
    }

    contentItem: FocusScope {
        id: content
        implicitHeight: column.implicitHeight
        Accessible.role: Accessible.Dialog
        Accessible.name: sheet.title
        Keys.onPressed: (event) => {
            const dirs = { [Qt.Key_Up]: TvFocus.Up, [Qt.Key_Down]: TvFocus.Down, [Qt.Key_Left]: TvFocus.Left, [Qt.Key_Right]: TvFocus.Right }
            const dir = dirs[event.key]
            if (dir === undefined) return
            const from = content.Window.activeFocusItem
            if (from && TvFocus.move(from, dir, content)) event.accepted = true
        }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: sheet.title
                        textFormat: Text.PlainText
                        font: Theme.labelMedium
                        color: "#757575"
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "tv-keyboard-preview"
                        Layout.fillWidth: true
                        text: teclado.preview
                        textFormat: Text.PlainText
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.titleLarge.pixelSize
                        font.weight: Theme.titleLarge.weight
                        font.letterSpacing: 1.5
                        color: Theme.textPrimary
                        maximumLineCount: 1
                        elide: Text.ElideLeft
                        Accessible.role: Accessible.StaticText
                        Accessible.name: teclado.preview
                    }
                }
                Tecla {
                    objectName: "tv-keyboard-eye"
                    visible: teclado.obscureText
                    Layout.preferredWidth: 48
                    icono: teclado.reveal ? "lock_open" : "lock"
                    nombre: teclado.reveal ? L10n.t("Hide password", "Ocultar la contraseña")
                                         : L10n.t("Show password", "Mostrar la contraseña")
                    ToolTip.visible: hovered || visualFocus
                    ToolTip.text: nombre
                    onClicked: teclado.toggleReveal()
                }
                Tecla {
                    objectName: "tv-keyboard-done"
                    Layout.preferredWidth: 132
                    Layout.preferredHeight: 44
                    icono: "check"
                    texto: L10n.t("Done", "Listo")
                    onClicked: sheet.close()
                }
            }

            Repeater {
                model: teclado.rows
                delegate: Row {
                    required property var modelData
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 2
                    Repeater {
                        model: parent.modelData
                        delegate: Tecla {
                            required property string modelData
                            objectName: "tv-key-" + modelData
                            width: modelData.length > 1 ? 72 : 48
                            texto: teclado.upperCaseLabels ? modelData.toUpperCase() : modelData
                            onClicked: teclado.type(modelData)
                        }
                    }
                }
            }

            Row {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                spacing: 4
                Tecla {
                    id: mayusculas
                    objectName: "tv-keyboard-shift"
                    visible: !teclado.numbersOnly
                    icono: "expand_more"
                    iconoGirado: true
                    texto: L10n.t("Caps", "Mayúsculas")
                    encendida: teclado.caps
                    onClicked: teclado.toggleCaps()
                }
                Tecla {
                    objectName: "tv-keyboard-symbols"
                    visible: !teclado.numbersOnly
                    texto: teclado.symbols ? L10n.t("Letters", "Letras") : L10n.t("Symbols", "Símbolos")
                    encendida: teclado.symbols
                    onClicked: teclado.toggleSymbols()
                }
                Tecla {
                    objectName: "tv-keyboard-space"
                    visible: !teclado.numbersOnly
                    width: 140
                    texto: L10n.t("Space", "Espacio")
                    onClicked: teclado.space()
                }
                Tecla {
                    id: borrar
                    objectName: "tv-keyboard-backspace"
                    icono: "arrow_back"
                    texto: L10n.t("Delete", "Borrar")
                    onClicked: teclado.deleteLast()
                }
            }
        }
    }

    // One key: primary colours while focused, primary-container colours while lit, else outlined.
    component Tecla: AbstractButton {
        id: key
        property string texto
        property string icono
        property bool iconoGirado: false
        property bool encendida: false
        property string nombre: texto
        readonly property color tinta: visualFocus ? "#FFFFFF" : (encendida ? Theme.accent : Theme.textPrimary)
        width: 132
        height: 44
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: nombre
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        background: Rectangle {
            radius: 8
            color: key.visualFocus ? Theme.accent
                 : key.encendida ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.18) : "transparent"
            border.width: key.visualFocus ? 2 : 1
            border.color: key.visualFocus ? Theme.accent : Theme.outline
        }
        contentItem: Item {
          implicitWidth: fila.implicitWidth
          implicitHeight: fila.implicitHeight
          Row {
            id: fila
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: key.icono !== ""
                name: key.icono
                size: 20
                rotation: key.iconoGirado ? 180 : 0
                color: key.tinta
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: key.texto !== ""
                text: key.texto
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 16
                font.weight: Font.Medium
                color: key.tinta
            }
          }
        }
    }
}
