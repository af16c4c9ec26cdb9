import QtQuick
import TarnekVpn
import QtQuick.Controls
import QtQuick.Controls.Material

// Modal bottom sheet: rounded top corners, a drag handle, `body` below the title. The body is
// created each time the sheet opens and destroyed once it has closed.
Popup {
    id: sheet
    property Component body
    property string title
    property string accessibleName: title

    parent: Overlay.overlay
    modal: true
    Overlay.modal: ModalScrim {}
    width: parent ? Math.min(parent.width, 640) : 360
    // Bound explicitly: a popup left to its implicit height keeps the height it had when it
    // opened, before its body finished laying out.
    height: parent ? Math.min(implicitHeight, parent.height - 48) : implicitHeight
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    focus: true  // Escape reaches a popup only while it has the focus

    // The slide-in animates y and so drops its binding; once open, the sheet follows its height
    // again (its body may finish loading after the animation started).
    onOpened: y = Qt.binding(() => parent ? parent.height - height : 0)

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.OutCubic } }
    background: Rectangle {
        color: Theme.card
        radius: 28
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 28; color: parent.color }
    }
    // A Popup is not an Item: its own item (the content's parent) is the dialog that assistive
    // technology sees, named here.
    AccessibleKeeper { item: sheetContent.parent; name: sheet.accessibleName }
    // Escape, a choice or a press outside gives the focus back to what opened the sheet.
    FocusReturn { popup: sheet }

    contentItem: Column {
        id: sheetContent
        spacing: 8
        topPadding: 12
        bottomPadding: 24
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 4
            radius: 2
            color: Theme.textSecondary
            opacity: 0.4
        }
        Text {
            visible: sheet.title !== ""
            Accessible.role: Accessible.Heading
            Accessible.name: text
            x: 24
            width: parent.width - 48
            text: sheet.title
            textFormat: Text.PlainText
            font: Theme.titleMedium
            color: Theme.textPrimary
        }
        // The body exists only while the sheet shows: a closed sheet keeps nothing that could
        // take part in the window's layout (a resize reaches the overlay's popups).
        Loader {
            objectName: "sheetBody"
            x: 24
            width: parent.width - 48
            active: sheet.visible
            sourceComponent: sheet.body
        }
    }
}
