import QtQuick
import TarnekVpn

// Shows its child (the routed page) and, at most once, the optional-update dialog.
Item {
    id: root
    default property alias content: holder.data
    property QtObject vm: OptionalUpdatePromptViewModel {}
    // False while a gate covers the routed page.
    property bool shown: true

    onShownChanged: vm.shown = shown
    Component.onCompleted: {
        vm.shown = shown
        // After the first frame: the result that was there before this prompt existed.
        Qt.callLater(() => root.vm.checkCurrent())
    }

    Item { id: holder; anchors.fill: parent }

    // The dialog is compiled and made when the prompt first shows (most starts never show it).
    property var dialog_: null

    Connections {
        target: root.vm
        function onPromptRequested() {
            if (!root.dialog_)
                root.dialog_ = Qt.createComponent("OptionalUpdateDialog.qml").createObject(root, { vm: root.vm })
            root.dialog_.open()
        }
    }
}
