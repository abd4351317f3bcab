import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The home's left column: the product word, the chip of the active playlist and the
// section rows, settings at the bottom. Wide with labels while it holds the focus, a
// strip of icons otherwise. The keys are the home's (its sidebar state keeps the cursor).
Item {
    id: column
    property QtObject home
    readonly property QtObject sidebar: home ? home.sidebar : null
    property bool expanded
    // The sidebar holds the keys now: only then is its cursor drawn (a snack bar's action
    // or a dialog may hold them while the sidebar is the page's area).
    property bool hasKeys: true
    readonly property var rows: sidebar ? sidebar.rows : []
    readonly property int settingsSection: 7

    width: expanded ? 200 : 64
    Behavior on width { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }
    clip: true
    // Room at the sides for the highlighted row, which grows and glows inside the clip.
    readonly property real room: expanded ? TvLook.focusRoom(width - 48) : 8

    function iconOf(section) {
        return ["live_tv", "star", "movie", "tv", "search", "playlist_play", "fiber_manual_record", "settings"][section]
    }
    function labelOf(section) {
        const t = L10n.t
        return [t.liveSection, t.favorites, t.movies, t.seriesTab, t.search, t.playlists, t.recordings,
                t.settings][section]
    }

    Column {
        id: top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 8
        anchors.leftMargin: column.room
        anchors.rightMargin: column.room
        spacing: 6
        Item {
            width: parent.width
            height: 64
            TvText {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: column.expanded ? parent.left : undefined
                anchors.leftMargin: 10
                anchors.horizontalCenter: column.expanded ? undefined : parent.horizontalCenter
                text: column.expanded ? "oskelu" : "O"
                color: TvLook.alpha(Theme.seedColor, 0.8)
                font.pixelSize: 28
                font.weight: Font.ExtraBold
            }
        }
        Item {
            id: chip
            objectName: "tvPlaylistChip"
            readonly property bool cursor: column.sidebar ? column.sidebar.chipFocused && column.expanded && column.hasKeys
                                                          : false
            visible: column.expanded && column.sidebar !== null && column.sidebar.hasPlaylists
            width: parent.width
            height: visible ? 40 : 0
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: chip.cursor ? "#1E2A5A" : "transparent"
                border.width: 1
                border.color: TvLook.alpha(Theme.dark ? "white" : Theme.onSurface, 0.15)
            }
            TvFocusFrame {
                anchors.fill: parent
                radius: 10
                focused: chip.cursor
            }
            TvText {
                objectName: "tvPlaylistChipText"
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.right: chevron.left
                anchors.verticalCenter: parent.verticalCenter
                text: column.sidebar ? column.sidebar.chipLabel : ""
                elide: Text.ElideRight
                color: chip.cursor || Theme.dark ? "white" : Theme.onSurface
                font.pixelSize: 14
            }
            Icon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                name: "unfold_more"
                size: 18
                color: chip.cursor || Theme.dark ? "white" : Theme.onSurface
            }
            TapHandler { onTapped: column.home.openPlaylistSwitcher() }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: TvLook.alpha(Theme.dark ? "white" : Theme.onSurface, 0.1)
        }
        ListView {
            objectName: "tvSidebarRows"
            width: parent.width
            height: contentHeight
            interactive: false
            spacing: 6
            model: column.rows.filter(s => s !== column.settingsSection)
            delegate: TvSidebarItem {
                required property int modelData
                width: ListView.view.width
                bar: column
                section: modelData
            }
        }
    }
    TvSidebarItem {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: column.room
        anchors.rightMargin: column.room
        anchors.bottomMargin: column.room
        bar: column
        section: column.settingsSection
    }
}
