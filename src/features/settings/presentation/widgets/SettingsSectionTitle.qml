import QtQuick
import TarnekVpn

// A settings section's title: small title style, grey, semibold.
PlainLabel {
    font.family: Theme.titleSmall.family
    font.pixelSize: Theme.titleSmall.pixelSize
    font.weight: Font.DemiBold
    color: Theme.mutedGrey
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
