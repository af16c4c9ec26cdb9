import QtQml

// One tab of the television rail.
QtObject {
    property string icon
    property string selectedIcon
    property string label
}
