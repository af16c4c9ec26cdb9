import QtQuick
import TarnekVpn

// The lock screen with its view model, as the window's lock gate loads it (by file, only while
// the session is locked).
BiometricLockScreen {
    vm: BiometricLockViewModel {}
}
