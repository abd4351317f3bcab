import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The film or series list of the chosen category. The list holds the remote's focus and
// hands Left and Back to the home; a series' episodes overlay lies over it while open.
FocusScope {
    id: browser
    objectName: series ? "tvSeriesBrowser" : "tvVodBrowser"
    property QtObject home
    property bool series
    property color ink
    readonly property QtObject state: browserState
    readonly property QtObject episodes: browserState.episodes

    TvVodBrowserState {
        id: browserState
        series: browser.series
        services: browser.home ? browser.home.services : null
        categoryIndex: browser.home ? browser.home.groupIndex : 0
        focused: browser.home ? browser.home.focusArea === TvFocus.ContentArea : false
        onBackRequested: if (browser.home) browser.home.leaveContent()
        onFocusWanted: if (!browserState.episodes) list.forceActiveFocus()
        // The row stays the home's while the full player takes the list's place.
        onRowConfirmed: (row) => { if (browser.home) browser.home.keepBrowserRow(browser.section, row) }
    }
    readonly property int section: series ? TvFocus.Series : TvFocus.Vod
    Component.onCompleted: if (home) browserState.restoreRow(home.keptBrowserRow(section))

    TvBusyRing {
        anchors.centerIn: parent
        visible: browserState.loading
        width: 40
        height: 40
        stroke: 3
        color: browser.ink
    }
    TvText {
        objectName: "tvVodMessage"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: !browserState.loading && (browserState.errorText !== "" || list.count === 0)
        text: browserState.errorText !== "" ? L10n.t.genericError(browserState.errorText)
            : browser.series ? L10n.t.noSeriesFound : L10n.t.noMoviesFound
        color: TvLook.alpha(browser.ink, 0.6)
        font.pixelSize: 18
    }

    // The keys' node; the list inside never holds the focus itself, so rows built anew
    // (a new list from the server) never take it away.
    FocusScope {
        id: list
        objectName: browser.series ? "series-items" : "vod-items"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        // The list's bounds for its rows; the list leaves room inside for the focused one.
        clip: true
        readonly property alias count: view.count
        readonly property alias model: view.model
        readonly property alias currentIndex: view.cursor
        Keys.onPressed: (e) => e.accepted = browserState.key(e.key, true, e.isAutoRepeat)
        Keys.onReleased: (e) => e.accepted = !e.isAutoRepeat && browserState.key(e.key, false, false)
        TvRowList {
            id: view
            objectName: list.objectName + "-view"
            anchors.fill: parent
            // Room for the focused row, which grows and glows.
            readonly property real room: TvLook.focusRoom(browser.width, 8)
            anchors.leftMargin: room
            anchors.rightMargin: room
            topMargin: room
            bottomMargin: room
            reuseItems: true
            model: browserState.rows
            // The focused row sits in the middle of the list.
            cursor: browserState.focusedIndex
            rowHeight: 82
            delegate: TvVodTile {
                required property int index
                objectName: "tvVodTile_" + index
                width: ListView.view.width
                series: browser.series
                ink: browser.ink
                // Drawn focused only while the list has the keys (not while the categories do).
                focused: index === browserState.focusedIndex && list.activeFocus
                visible: ListView.view.shows(y, height, focused)
                onTapped: browserState.activate(index)
            }
        }
    }

    // Built once and shown while a series is open: an item taken away while it or its
    // scope holds the focus would leave the focus wherever Qt puts it.
    TvEpisodesOverlay {
        id: overlay
        anchors.fill: parent
        visible: browserState.episodes !== null
        episodes: browserState.episodes
        ink: browser.ink
    }
    Connections {
        target: browserState
        // Once the overlay is shown: a hidden item takes no focus.
        function onEpisodesChanged() {
            if (browserState.episodes) Qt.callLater(() => { if (overlay.visible) overlay.forceActiveFocus() })
        }
    }
}
