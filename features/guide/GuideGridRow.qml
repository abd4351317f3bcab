import QtQuick
import Oskelu.Ui

// One channel's programmes on the grid. Only the cells that reach into the part of the
// strip in view (in steps of a quarter of the strip, so scrolling rarely rebuilds) exist.
Item {
    id: row
    required property int index
    property var grid
    property real viewX
    property real viewWidth
    readonly property int step: 480
    readonly property int firstStep: Math.max(0, Math.floor(viewX / step) - 1)
    readonly property int lastStep: Math.floor((viewX + viewWidth) / step) + 1
    width: grid.stripWidth
    height: grid.rowHeight

    Repeater {
        model: row.grid.state ? (row.grid.state.revision, row.grid.state.cells(row.index, row.firstStep * row.step,
                                                                               (row.lastStep + 1) * row.step)) : []
        Rectangle {
            required property var modelData
            objectName: "cell_" + row.index + "_" + modelData.index
            x: modelData.x
            y: 3
            width: modelData.w
            height: row.height - 6
            radius: 4
            color: modelData.live ? Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.25)
                                  : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.06)
            border.width: modelData.live ? 1.5 : 1
            border.color: modelData.live ? Theme.primary
                                         : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.18)
            Text {
                anchors.fill: parent
                anchors.leftMargin: 6
                anchors.rightMargin: 6
                visible: parent.width > 14
                text: modelData.title
                font.pixelSize: 11
                font.family: Theme.bodySmall.family
                font.weight: modelData.live ? Font.DemiBold : Font.Normal
                color: Theme.onSurface
                opacity: modelData.ended ? 0.4 : 1
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            MouseArea {
                anchors.fill: parent
                onClicked: row.grid.state.showProgram(row.index, modelData.index)
            }
        }
    }
}
