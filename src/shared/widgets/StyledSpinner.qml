import QtQuick
import QtQuick.Controls.Material

// The style's spinning indicator in `color`. Loaded by file where a spinner shows, so a page
// whose spinner never appears never loads the style's indicator and its support module.
BusyIndicator {
    property color color
    running: true
    Material.accent: color
}
