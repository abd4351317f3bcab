import QtQuick
import Oskelu.Guide
import Oskelu.Ui

// One channel's programmes on the grid, drawn by one item; rows are recycled as they
// scroll by. A click on a programme opens its dialog.
GuideGridRowItem {
    id: row
    required property int index
    property var grid
    objectName: "gridRow_" + index
    guide: grid ? grid.state : null
    row: index
    width: grid ? grid.stripWidth : 0
    height: grid ? grid.rowHeight : 0
    accent: Theme.primary
    foreground: Theme.onSurface
    fontFamily: Theme.bodySmall.family
    background: Theme.scaffoldBackground
    viewX: grid ? grid.viewX : 0
    viewWidth: grid ? grid.viewWidth : -1
    onActivated: function(cell) { row.grid.state.showProgram(row.index, cell) }
}
