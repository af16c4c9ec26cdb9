import QtQuick
import QtQuick.Templates as T
import TarnekVpn
import QtQuick.Layouts

// Material 3 button: kind "filled", "outlined" or "text". While `busy` it shows a spinner in
// place of its icon and cannot be pressed. Its content and background are its own, so it builds
// on the control template with the Material button's geometry (insets, padding, implicit width)
// rather than on the style's button, whose look would only be loaded to be replaced.
T.Button {
    id: control
    property string kind: "filled"
    property string iconName
    property bool busy: false
    // The width of the focus border (3 px while focused, else the base border).
    readonly property int focusBorderWidth: Theme.cercoDeFoco(visualFocus, kind === "outlined" ? 1 : 0)

    readonly property color foreground: kind === "filled" ? Theme.filledButtonText : Theme.accent

    Layout.fillWidth: kind !== "text"
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: kind === "text" ? 40 : Theme.buttonHeight
    topInset: 6
    bottomInset: 6
    padding: 12
    spacing: 6
    leftPadding: kind === "text" ? 12 : 24
    rightPadding: leftPadding
    focusPolicy: Qt.StrongFocus
    enabled: !busy
    opacity: enabled || busy ? 1 : 0.5
    font: kind === "filled" ? Theme.buttonLabel : Theme.labelLarge
    Accessible.role: Accessible.Button
    Accessible.name: text
    // Enter presses a focused button too (Space is the control's own key).
    Keys.onPressed: (event) => {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !event.isAutoRepeat) {
            event.accepted = true
            if (control.enabled)
                control.clicked()
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
    RowLayout {
        id: row
        anchors.centerIn: parent
        width: Math.min(implicitWidth, parent.width)
        spacing: 8
        Item {
            Layout.alignment: Qt.AlignVCenter
            visible: control.busy || control.iconName !== ""
            implicitWidth: 18
            implicitHeight: 18
            // The spinner exists only while busy: most buttons never are.
            Loader {
                objectName: "buttonSpinner"
                anchors.centerIn: parent
                active: control.busy
                source: "StyledSpinner.qml"
                onLoaded: {
                    item.width = 18
                    item.height = 18
                    item.padding = 0
                    item.color = Qt.binding(() => control.foreground)
                }
            }
            AppIcon {
                objectName: "buttonIcon"
                anchors.centerIn: parent
                visible: !control.busy && control.iconName !== ""
                name: control.iconName
                size: 18
                color: control.foreground
            }
        }
        Text {
            Layout.alignment: Qt.AlignVCenter
            text: control.text
            textFormat: Text.PlainText
            font.family: control.font.family
            font.pixelSize: control.font.pixelSize
            font.weight: control.font.weight
            font.capitalization: Font.MixedCase
            color: control.foreground
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
    }
    }

    background: Rectangle {
        implicitHeight: control.implicitHeight
        radius: control.kind === "text" ? Theme.textButtonRadius : Theme.buttonRadius
        color: control.kind === "filled" ? Theme.filledButton
             : (control.down ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.12)
                : control.hovered ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.06) : "transparent")
        border.width: control.focusBorderWidth
        border.color: control.kind === "filled" ? Theme.filledButtonText : Theme.accent
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            visible: control.kind === "filled" && (control.down || control.hovered)
            color: Qt.rgba(1, 1, 1, control.down ? 0.16 : 0.08)
        }
    }
}
