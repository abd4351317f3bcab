import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The row of four dots of a PIN: the first `count` filled in the accent colour, or in
// red while `error` is set; the rest dim.
Row {
    id: dots
    property int count
    property bool error
    spacing: 16

    Repeater {
        model: 4
        Rectangle {
            required property int index
            objectName: "pinDot_" + index
            readonly property bool filled: index < dots.count
            width: 16
            height: 16
            radius: 8
            color: filled ? (dots.error ? TvLook.alertColor : Theme.seedColor) : TvLook.alpha("white", 0.2)
            Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
        }
    }
}
