import QtQuick
import TarnekVpn

// The pages of one router stack. Every page keeps its screen while pages are pushed over it;
// only the top one shows. A page that leaves the stack is unloaded at once, so nothing of its
// screen reacts any more, and destroyed from the event loop.
Item {
    id: root
    required property PageStackModel pages
    required property Component pageComponent

    Repeater {
        model: root.pages
        onItemRemoved: (index, item) => item.active = false
        delegate: Loader {
            required property int index
            required property var page
            width: root.width
            height: root.height
            visible: index === root.pages.count - 1
            sourceComponent: root.pageComponent
            onLoaded: item.page = page
        }
    }
}
