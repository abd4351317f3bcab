import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The focus look of a ten-foot control, laid over its fill: a border in the focus border
// colour and the glow outside it while focused; `idleBorder*` otherwise. Changes animate
// over 130 ms.
Item {
    id: frame
    property bool focused
    property real radius
    property real borderWidth: 2.5
    property color borderColor: TvLook.focusBorder(Theme.seedColor)
    property color glowColor: TvLook.glowColor(Theme.seedColor)
    property color idleBorderColor: "transparent"
    property real idleBorderWidth: 0

    TvGlow {
        anchors.fill: parent
        radius: frame.radius
        color: frame.glowColor
        opacity: frame.focused ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: TvLook.animationMs } }
    }
    Rectangle {
        anchors.fill: parent
        radius: frame.radius
        color: "transparent"
        border.width: frame.focused ? frame.borderWidth : frame.idleBorderWidth
        border.color: frame.focused ? frame.borderColor : frame.idleBorderColor
        Behavior on border.color { ColorAnimation { duration: TvLook.animationMs } }
    }
}
