import QtQuick
import TarnekVpn

// Text that is always shown as plain text: for every text that comes from the service.
Text {
    textFormat: Text.PlainText
    color: Theme.textPrimary
    font: Theme.bodyMedium
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
