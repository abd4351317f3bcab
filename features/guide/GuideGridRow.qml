import QtQuick
import Oskelu.Ui

// One channel's programmes on the grid: a list laid along the strip and kept on the part
// in view, so only the cells on screen exist; rows are recycled as they scroll by.
Item {
    id: row
    required property int index
    property var grid
    property real viewX
    property real viewWidth
    readonly property var cells: grid && grid.state ? (grid.state.revision, grid.state.cells(index, 0, grid.stripWidth)) : []
    readonly property real firstX: cells.length > 0 ? cells[0].x : 0
    width: grid ? grid.stripWidth : 0
    height: grid ? grid.rowHeight : 0

    ListView {
        x: row.viewX
        width: row.viewWidth
        height: row.height
        // A programme that began before the part in view is cut at its edge, never drawn
        // under the channel column.
        clip: true
        orientation: ListView.Horizontal
        interactive: false
        reuseItems: true
        cacheBuffer: 0
        // Content position 0 is the first cell's time. The list moves itself to its start
        // when its cells change; the strip's position is put back at once.
        readonly property real wantedX: row.viewX - row.firstX
        contentX: wantedX
        onContentXChanged: if (contentX !== wantedX) contentX = Qt.binding(() => wantedX)
        model: row.cells
        delegate: Item {
            required property var modelData
            objectName: "cell_" + row.index + "_" + modelData.index
            width: modelData.slot
            height: row.height
            Rectangle {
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
                    visible: parent.width > 20
                    text: modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    font.family: Theme.bodySmall.family
                    font.weight: modelData.live ? Font.DemiBold : Font.Normal
                    color: Theme.onSurface
                    opacity: modelData.ended ? 0.4 : 1
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
        }
    }
    // One hit area for the whole row: the state finds the cell under the click.
    MouseArea {
        anchors.fill: parent
        onClicked: function(mouse) {
            const cell = row.grid.state.cellAt(row.index, mouse.x)
            if (cell >= 0) row.grid.state.showProgram(row.index, cell)
        }
    }
}
