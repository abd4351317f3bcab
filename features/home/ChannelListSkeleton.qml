import QtQuick
import Oskelu.Ui

// Ten placeholder rows that shimmer while the first load runs.
Column {
    id: skeleton
    objectName: "channelSkeleton"
    property real phase: 0
    SequentialAnimation on phase {
        loops: Animation.Infinite
        // Only while shown: a running animation keeps the window drawing frames.
        running: skeleton.visible
        NumberAnimation { from: 0; to: 1; duration: 1100 }
        NumberAnimation { from: 1; to: 0; duration: 1100 }
    }
    readonly property color bar: Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06 + 0.06 * phase)
    Repeater {
        model: 10
        Item {
            width: skeleton.width
            height: 68
            Rectangle { id: lead; x: 8; width: 48; height: 48; radius: 6; color: skeleton.bar; anchors.verticalCenter: parent.verticalCenter }
            Column {
                anchors.left: lead.right; anchors.leftMargin: 16
                anchors.right: trail.left; anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Rectangle { width: parent.width - 80; height: 12; radius: 4; color: skeleton.bar }
                Rectangle { width: 140; height: 10; radius: 4; color: skeleton.bar }
            }
            Rectangle { id: trail; anchors.right: parent.right; anchors.rightMargin: 16; width: 24; height: 24; radius: 4
                        color: skeleton.bar; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
