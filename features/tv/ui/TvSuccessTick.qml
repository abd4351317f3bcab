import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A green circle with a white check mark that pops in over 700 ms, overshooting a little,
// and then stays.
Item {
    id: tick
    implicitWidth: 76
    implicitHeight: 76
    property real t: 0
    NumberAnimation on t { from: 0; to: 1; duration: 700; running: true }

    readonly property color green: "#2E7D32"
    // Ease-out-back and elastic-out of t, as the two parts of the tick use them.
    function outBack(x) {
        const c1 = 1.70158, c3 = c1 + 1
        return 1 + c3 * Math.pow(x - 1, 3) + c1 * Math.pow(x - 1, 2)
    }
    function outElastic(x) {
        if (x <= 0) return 0
        if (x >= 1) return 1
        return Math.pow(2, -10 * x) * Math.sin((x * 10 - 0.75) * (2 * Math.PI) / 3) + 1
    }

    TvGlow {
        anchors.fill: circle
        radius: width / 2
        color: TvLook.alpha(tick.green, 0.45)
        scale: circle.scale
    }
    Rectangle {
        id: circle
        anchors.centerIn: parent
        width: 76
        height: 76
        radius: 38
        color: tick.green
        scale: Math.max(0, Math.min(1, tick.outBack(tick.t)))
        Icon {
            anchors.centerIn: parent
            name: "check"
            size: 46
            color: "white"
            scale: Math.max(0, Math.min(1.2, tick.outElastic(tick.t)))
        }
    }
}
