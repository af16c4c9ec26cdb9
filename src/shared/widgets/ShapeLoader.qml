import QtQuick

// Holds a Shape only while it is in a window. Qt 6.4's Shape renderer outlives the item's
// scene-graph node: when the item leaves the window (a closed popup is taken out of the scene)
// the node is freed, and when it comes back the renderer takes a new node allocated at the
// same address for the old one. It then skips sizing the new node's path list and writes paths
// past its end (a crash in the next sync), or draws nothing. A Shape made afresh on each entry
// has a renderer that has never seen a node, so its first node is always set up in full.
Loader {
    // Whether the Shape is wanted at all; it is made only while that holds and it is in a window.
    property bool wanted: true
    active: wanted && Window.window !== null
}
