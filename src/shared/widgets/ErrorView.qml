import QtQuick
import TarnekVpn
import QtQuick.Layouts

// An error with a Retry button. A press calls `retry` once and keeps the button busy for
// 700 ms, so a second press in that time does nothing, whatever the retry does.
Item {
    id: root
    property var error: ({})          // {code, message, params}
    property string text: L10n.errorText(error)
    property bool busy: false
    readonly property int busyMs: 700
    signal retry()

    implicitWidth: column.implicitWidth + 64
    implicitHeight: column.implicitHeight + 64

    function handleRetry() {
        if (busy) return
        busy = true
        root.retry()
        busyTimer.restart()
    }

    Timer {
        id: busyTimer
        interval: root.busyMs
        onTriggered: root.busy = false
    }

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 480)
        spacing: 0
        AppIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "error_outline"
            size: 64
            color: Theme.error
        }
        Text {
            Layout.topMargin: 16
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: root.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.titleMedium
            color: Theme.textPrimary
        }
        AppButton {
            objectName: "retryButton"
            Layout.topMargin: 24
            Layout.alignment: Qt.AlignHCenter
            Layout.fillWidth: false
            kind: "filled"
            text: L10n.t("Retry", "Reintentar")
            iconName: "refresh"
            busy: root.busy
            onClicked: root.handleRetry()
        }
    }
}
