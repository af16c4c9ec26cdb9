import QtQuick
import TarnekVpn
import QtQuick.Controls.Material
import QtQuick.Layouts

// Frame of a sign-in page: optional top bar, a centred scrolling column at most 440 px wide,
// and the loading overlay.
Rectangle {
    id: root
    property string title
    property bool showBack: false
    property bool loading: false
    property string loadingMessage
    default property alias content: column.data
    property alias column: column
    signal back()

    color: Theme.pageBackground
    Accessible.role: Accessible.Pane
    Accessible.name: title

    LoadingOverlay {
        anchors.fill: parent
        isLoading: root.loading
        message: root.loadingMessage

        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            // Named by file: pages without a title never compile or make the bar.
            Loader {
                objectName: "signInTopBar"
                Layout.fillWidth: true
                active: root.title !== ""
                visible: active
                source: "AppTopBar.qml"
                onLoaded: {
                    item.title = Qt.binding(() => root.title)
                    item.showBack = Qt.binding(() => root.showBack)
                    item.back.connect(root.back)
                }
            }
            Flickable {
                id: flick
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: Math.max(column.implicitHeight + 48, height)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: PageScrollBar {}
                ColumnLayout {
                    id: column
                    width: Math.min(flick.width - 48, 440)
                    x: (flick.width - width) / 2
                    y: Math.max(24, (flick.height - implicitHeight) / 2)
                    spacing: 16
                }
            }
        }
    }
}
