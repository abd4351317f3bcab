import QtQuick
import Oskelu.Tv

// The focus glow around a rounded box: rings of the glow colour fading outwards. Plain
// rectangles, so every scene graph backend draws it (no shader effect).
Item {
    id: glow
    property color color
    property real radius: 0
    property real blur: TvLook.glowBlur
    property real spread: TvLook.glowSpread
    readonly property int rings: 6

    Repeater {
        model: glow.rings
        Rectangle {
            required property int index
            readonly property real grow: glow.spread + glow.blur * (index + 1) / glow.rings
            x: -grow
            y: -grow
            width: glow.width + 2 * grow
            height: glow.height + 2 * grow
            radius: glow.radius + grow
            color: "transparent"
            border.width: glow.blur / glow.rings + 0.5
            border.color: glow.color
            opacity: 0.55 * Math.pow(1 - index / glow.rings, 2)
        }
    }
}
