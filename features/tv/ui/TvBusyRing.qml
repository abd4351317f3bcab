import QtQuick
import QtQuick.Shapes

// The small progress ring that stands in for a busy button's label.
Item {
    id: ring
    property color color: "white"
    property real stroke: 2
    implicitWidth: 18
    implicitHeight: 18

    Shape {
        anchors.fill: parent
        RotationAnimator on rotation { from: 0; to: 360; duration: 900; loops: Animation.Infinite; running: ring.visible }
        ShapePath {
            strokeColor: ring.color
            strokeWidth: ring.stroke
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - ring.stroke) / 2
                radiusY: (ring.height - ring.stroke) / 2
                startAngle: 0
                sweepAngle: 270
            }
        }
    }
}
