import QtQuick
import TarnekVpn
import QtQuick.Controls.Material
import QtQuick.Layouts

// Shown while the start-up restore runs.
SignInPage {
    objectName: "restoringScreen"
    BrandHeader {}
    BusyIndicator { Layout.alignment: Qt.AlignHCenter; running: true; Material.accent: Theme.accent }
    PlainLabel {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: AuthTexts.all.restoring
        color: Theme.textSecondary
    }
}
