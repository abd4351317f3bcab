import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// One channel's programmes in the guide grid, placed by their times on the shared canvas
// and drawn as one item; "No schedule" across the row when the guide has nothing for it
// (not before the guide's programmes are in).
// The focused programme is the grid's to draw, over the row: a move repaints nothing here.
Item {
    id: row
    required property int index
    property QtObject grid
    property color ink
    property bool gridFocused
    property real shift
    property int canvasWidth
    readonly property bool focusedRow: grid !== null && grid.focusedRow === index
    objectName: "tvGuideRow_" + index

    Rectangle {
        anchors.fill: parent
        color: row.focusedRow ? TvLook.alpha(Theme.seedColor, 0.05)
                              : row.index % 2 === 0 ? TvLook.alpha(row.ink, 0.03) : "transparent"
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: TvLook.alpha(row.ink, 0.06)
    }
    Rectangle {
        id: noSchedule
        visible: cells.count === 0 && row.grid !== null && row.grid.ready
        anchors.fill: parent
        anchors.margins: 3
        radius: 4
        readonly property bool lit: row.focusedRow && row.gridFocused
        color: lit ? TvLook.alpha(Theme.seedColor, 0.7) : TvLook.alpha(row.ink, 0.04)
        border.width: lit ? 2 : 1
        border.color: lit ? TvLook.focusBorder(Theme.seedColor) : TvLook.alpha(row.ink, 0.06)
        TvText {
            horizontalAlignment: Text.AlignLeft
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 8
            verticalAlignment: Text.AlignVCenter
            text: L10n.t.noProgram
            elide: Text.ElideRight
            color: noSchedule.lit ? "white" : TvLook.alpha(row.ink, 0.5)
            font.pixelSize: 11
        }
    }
    TvGuideRowPainter {
        id: cells
        objectName: "tvGuideRowCells_" + row.index
        x: row.shift
        width: row.canvasWidth
        height: parent.height
        visible: count > 0
        grid: row.grid
        row: row.index
        revision: row.grid ? row.grid.revision : -1
        ink: row.ink
        accent: Theme.seedColor
        fontFamily: Theme.bodyMedium.family || Qt.application.font.family
    }
}
