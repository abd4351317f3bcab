import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// One channel's programmes in the guide grid, placed by their times on the shared canvas;
// "No schedule" across the row when the guide has nothing for it.
Item {
    id: row
    required property int index
    property QtObject grid
    property color ink
    property bool gridFocused
    property real shift
    property int canvasWidth
    property bool rtl
    readonly property color focusBorder: TvLook.focusBorder(Theme.seedColor)
    readonly property bool focusedRow: grid && grid.focusedRow === index
    // Read again when the guide, the channels or the playing channel change.
    readonly property var cells: grid && grid.revision >= 0 ? grid.cells(index) : []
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
        visible: row.cells.length === 0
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
    Item {
        x: row.shift
        width: row.canvasWidth
        height: parent.height
        clip: true
        visible: row.cells.length > 0
        Repeater {
            model: row.cells
            Item {
                id: cell
                required property var modelData
                required property int index
                readonly property bool lit: row.focusedRow && row.grid.focusedProg === index
                readonly property bool airing: modelData.airing
                objectName: "tvGuideCell_" + row.index + "_" + index
                x: (row.rtl ? row.canvasWidth - modelData.x - modelData.w : modelData.x) + 1
                y: 3
                width: modelData.w - 2
                height: row.height - 6
                visible: modelData.w >= 2
                z: lit ? 1 : 0
                // Fill and border in one item: the glow of the focused cell is the grid's.
                Rectangle {
                    anchors.fill: parent
                    radius: 4
                    color: cell.lit ? TvLook.alpha(Theme.seedColor, 0.7)
                                    : cell.airing ? TvLook.alpha(Theme.seedColor, 0.22) : TvLook.alpha(row.ink, 0.07)
                    border.width: cell.lit && row.gridFocused ? 2 : 1
                    border.color: cell.lit && row.gridFocused ? row.focusBorder
                                  : cell.airing ? TvLook.alpha(Theme.seedColor, 0.45) : TvLook.alpha(row.ink, 0.08)
                }
                Column {
                    anchors.fill: parent
                    anchors.leftMargin: 6
                    anchors.rightMargin: 6
                    anchors.topMargin: 5
                    spacing: 2
                    Row {
                        width: parent.width
                        spacing: 4
                        TvText {
                            horizontalAlignment: Text.AlignLeft
                            width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 4 : 0))
                            text: cell.modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: cell.lit ? "white" : TvLook.alpha(row.ink, 0.85)
                            font.pixelSize: 11
                            font.weight: cell.lit || cell.airing ? Font.DemiBold : Font.Normal
                        }
                        // Only the focused cell makes its badge.
                        Loader {
                            id: badge
                            active: cell.lit && row.grid.badgeLabel !== ""
                            visible: active
                            sourceComponent: TvGuideBadge { grid: row.grid }
                        }
                    }
                    TvText {
                        horizontalAlignment: Text.AlignLeft
                        visible: cell.modelData.w >= 40
                        width: parent.width
                        text: cell.modelData.duration
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        color: cell.lit ? Qt.rgba(1, 1, 1, 0.8) : TvLook.alpha(row.ink, 0.55)
                        font.pixelSize: 9
                    }
                }
                Rectangle {
                    visible: cell.airing
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 4
                    x: 6
                    width: (parent.width - 12) * cell.modelData.progress
                    height: 2
                    color: Theme.seedColor
                }
            }
        }
    }
}
