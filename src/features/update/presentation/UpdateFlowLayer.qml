import QtQuick
import TarnekVpn

// Above everything: the update flow's veil and the closing notice of both update paths.
Item {
    id: root
    anchors.fill: parent
    z: 2000

    LoadingOverlay {
        anchors.fill: parent
        isLoading: UpdateFlow.veil
        message: UpdateFlow.texts.veil
    }

    // The notice is compiled and made the first time it shows.
    property var notice_: null

    function makeNotice() {
        if (UpdateFlow.closingNotice && !root.notice_)
            root.notice_ = Qt.createComponent("UpdateClosingNotice.qml").createObject(root)
    }

    Connections {
        target: UpdateFlow
        function onChanged() { root.makeNotice() }
    }
    Component.onCompleted: makeNotice()
}
