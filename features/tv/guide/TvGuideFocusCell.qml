import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The guide's focused programme while the grid holds the focus, drawn over its row's
// drawing of it: the page and the focused row's tint first (so the cell beneath does not
// show through), then the lit fill with the focus border, white texts, the badge of what
// OK would do, and the progress of what airs now. Otherwise the row draws it as any cell.
Item {
    id: cell
    property QtObject grid
    property color ink
    property bool gridFocused
    property real shift
    property int canvasWidth
    property int rowHeight
    property real rowY
    property color pageColor
    readonly property int row: grid ? grid.focusedRow : 0
    readonly property int prog: grid ? grid.focusedProg : 0
    // Read again when the focus, the guide or the time change.
    readonly property var info: grid && grid.revision >= 0 ? grid.cellAt(row, prog) : ({})
    readonly property real cellW: info.w !== undefined ? info.w : 0
    readonly property bool airing: info.airing === true
    readonly property color focusBorder: TvLook.focusBorder(Theme.seedColor)
    // Named after its programme only while there is one.
    objectName: cellW >= 2 ? "tvGuideCell_" + row + "_" + prog : "tvGuideFocusCell"
    x: shift + (info.x || 0) + 1
    y: row * rowHeight - rowY + 3
    width: cellW - 2
    height: rowHeight - 6
    visible: gridFocused && cellW >= 2 && y + height > 0 && y < parent.height
    z: 1

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: cell.pageColor
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: TvLook.alpha(Theme.seedColor, 0.05)
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: TvLook.alpha(Theme.seedColor, 0.7)
        border.width: 2
        border.color: cell.focusBorder
    }
    Column {
        id: texts
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        anchors.topMargin: 5
        spacing: 2
        // Nothing of the cell is drawn over its neighbour.
        clip: true
        // The title keeps half the room (or all it needs): the badge shows whole beside
        // it, or its icon alone, or not at all in a narrow cell.
        readonly property real titleKeeps: Math.min(title.implicitWidth, Math.max(width / 2, 48))
        readonly property int badgeLook: !badge.active || !badge.item ? 0
                                         : width - badge.item.wholeWidth - 4 >= titleKeeps ? 2
                                         : width - badge.item.iconWidth - 4 >= titleKeeps ? 1 : 0
        Row {
            width: parent.width
            spacing: 4
            TvText {
                id: title
                objectName: "tvGuideFocusTitle"
                width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 4 : 0))
                text: cell.info.title || ""
                elide: Text.ElideRight
                maximumLineCount: 1
                color: "white"
                font.pixelSize: 11
                font.weight: Font.DemiBold
            }
            Loader {
                id: badge
                active: cell.grid !== null && cell.grid.badgeLabel !== ""
                visible: active && texts.badgeLook > 0
                sourceComponent: TvGuideBadge { grid: cell.grid; iconOnly: texts.badgeLook === 1 }
            }
        }
        TvText {
            visible: cell.cellW >= 40
            width: parent.width
            text: cell.info.duration || ""
            maximumLineCount: 1
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 9
        }
    }
    Rectangle {
        visible: cell.airing
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        x: 6
        width: (parent.width - 12) * (cell.info.progress || 0)
        height: 2
        color: Theme.seedColor
    }
}
