import QtQuick

// What dims the window under a modal popup: the same black scrim in both themes (the style's
// own lightens the window in the dark theme).
Rectangle {
    color: Qt.rgba(0, 0, 0, 0.45)
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
