import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The middle panel: the groups or categories of the active section under a "Groups"
// header. While the panel holds the focus the selected row carries it and the list
// follows row by row; a selection changed from outside (a reveal, a section change)
// is centred. A ring while a film or series list is still loading.
Item {
    id: panel
    property QtObject home
    property bool focused
    property color ink
    readonly property int rowHeight: 52
    // A row's frame sits this far inside the panel's edges; the glow around the focused
    // frame, enlarged about the row's centre with it, reaches glowRoom past them.
    readonly property real rowInset: 16
    readonly property real glowRoom: TvLook.focusRoom(panel.width, rowInset)
    // Above the first row and below the last: at least 10, and what the focused one reaches.
    readonly property real endRoom: Math.max(10, TvLook.focusRoom(rowHeight, 3))

    Rectangle {
        anchors.fill: parent
        color: TvLook.alpha(panel.ink, 0.02)
    }
    TvText {
        horizontalAlignment: Text.AlignLeft
        id: header
        objectName: "tvGroupsHeader"
        anchors.left: parent.left
        anchors.leftMargin: 18
        anchors.right: parent.right
        height: 44
        verticalAlignment: Text.AlignVCenter
        text: L10n.t.groups
        elide: Text.ElideRight
        color: TvLook.alpha(panel.ink, 0.55)
        font.pixelSize: 13
        font.weight: Font.DemiBold
        font.letterSpacing: 0.8
    }
    Rectangle {
        id: divider
        anchors.top: header.bottom
        width: parent.width
        height: 1
        color: TvLook.alpha(panel.ink, 0.1)
    }
    TvBusyRing {
        anchors.centerIn: viewport
        width: 36
        height: 36
        visible: panel.home ? panel.home.groupsLoading : false
        color: panel.ink
    }
    // Cuts the rows off above and below; at the sides it reaches past the panel, so that
    // the focused row's glow shows whole.
    Item {
        id: viewport
        anchors.top: divider.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: -panel.glowRoom
        anchors.rightMargin: -panel.glowRoom
        clip: true

        // While the panel has the keys the list follows the selected row only as far as
        // it must; a selection changed from outside is centred.
        TvRowList {
            id: list
            objectName: "tvGroupList"
            anchors.fill: parent
            anchors.leftMargin: panel.glowRoom
            anchors.rightMargin: panel.glowRoom
            topMargin: panel.endRoom
            bottomMargin: panel.endRoom
            model: panel.home ? panel.home.groupLabels : []
            cursor: panel.home ? panel.home.groupIndex : 0
            rowHeight: panel.rowHeight
            align: panel.focused ? "reveal" : "centre"
            moveMs: 180
            cacheBuffer: 0
            delegate: Item {
                id: row
                required property int index
                required property string modelData
                readonly property bool selected: index === list.cursor
                readonly property bool lit: selected && panel.focused
                objectName: "tvGroupRow_" + index
                width: ListView.view.width
                height: panel.rowHeight
                visible: ListView.view.shows(y, height, lit)
                z: lit ? 1 : 0
                scale: lit ? TvLook.focusScale : 1
                Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                TvFocusFrame {
                    objectName: "tvGroupFrame"
                    anchors.fill: parent
                    anchors.leftMargin: panel.rowInset
                    anchors.rightMargin: panel.rowInset
                    anchors.topMargin: 3
                    anchors.bottomMargin: 3
                    radius: 10
                    focused: row.lit
                    idleBorderWidth: row.selected ? 1.5 : 0
                    idleBorderColor: TvLook.alpha(Theme.seedColor, 0.45)
                }
                Rectangle {
                    // Inside the frame's border.
                    readonly property real inside: row.lit ? 2.5 : row.selected ? 1.5 : 0
                    anchors.fill: parent
                    anchors.leftMargin: panel.rowInset + inside
                    anchors.rightMargin: panel.rowInset + inside
                    anchors.topMargin: 3 + inside
                    anchors.bottomMargin: 3 + inside
                    radius: 9
                    color: row.lit ? TvLook.alpha(Theme.seedColor, 0.3)
                                   : row.selected ? TvLook.alpha(Theme.seedColor, 0.15) : "transparent"
                    Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                }
                TvText {
                    horizontalAlignment: Text.AlignLeft
                    anchors.fill: parent
                    anchors.leftMargin: panel.rowInset + 13
                    anchors.rightMargin: panel.rowInset + 13
                    verticalAlignment: Text.AlignVCenter
                    text: row.modelData
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: row.selected ? panel.ink : TvLook.alpha(panel.ink, 0.6)
                    font.pixelSize: 16
                    font.weight: row.selected ? Font.DemiBold : Font.Normal
                }
                TapHandler {
                    onTapped: {
                        panel.home.selectGroup(row.index)
                        panel.home.confirmGroup()
                    }
                }
            }
        }
    }
}
