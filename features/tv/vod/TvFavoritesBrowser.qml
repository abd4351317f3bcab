import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The favourite channels of the selected favourites group, one tile each.
FocusScope {
    id: browser
    objectName: "tvFavoritesBrowser"
    property QtObject home
    property color ink
    readonly property QtObject state: favState

    TvFavoritesBrowserState {
        id: favState
        services: browser.home ? browser.home.services : null
        groupIndex: browser.home ? browser.home.groupIndex : 0
        onBackRequested: if (browser.home) browser.home.leaveContent()
    }

    Column {
        anchors.centerIn: parent
        visible: list.count === 0
        spacing: 12
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "star_border"
            size: 72
            color: TvLook.alpha(browser.ink, 0.3)
        }
        TvText {
            objectName: "tvNoFavorites"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.noFavoritesYet
            color: TvLook.alpha(browser.ink, 0.7)
            font.pixelSize: 20
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.holdOkToFavorite
            color: TvLook.alpha(browser.ink, 0.5)
            font.pixelSize: 15
        }
    }

    // The keys' node; the list inside never holds the focus itself, so rows built anew
    // never take it away.
    FocusScope {
        id: list
        objectName: "fav-items"
        anchors.fill: parent
        focus: true
        activeFocusOnTab: true
        // The list's bounds for its rows; the list leaves room inside for the focused one.
        clip: true
        readonly property alias count: listView.count
        readonly property alias model: listView.model
        readonly property alias currentIndex: listView.cursor
        Keys.onPressed: (e) => e.accepted = favState.key(e.key, true, e.isAutoRepeat)
        Keys.onReleased: (e) => e.accepted = !e.isAutoRepeat && favState.key(e.key, false, false)
        TvRowList {
            id: listView
            objectName: "fav-items-view"
            anchors.fill: parent
            // Room for the focused row, which grows and glows.
            readonly property real room: TvLook.focusRoom(browser.width, 4)
            anchors.leftMargin: room
            anchors.rightMargin: room
            topMargin: room
            bottomMargin: room
            reuseItems: true
            model: favState.rows
            // The focused row at the top, as far as the list goes.
            cursor: favState.focusedIndex
            rowHeight: 68
            align: "top"
            delegate: TvChannelTile {
                required property int index
                required property string channelId
                objectName: "tvFavoriteTile_" + index
                width: ListView.view.width
                services: browser.home ? browser.home.services : null
                channel: channelId
                ink: browser.ink
                focused: index === favState.focusedIndex && list.activeFocus
                visible: ListView.view.shows(y, height, focused)
                onTapped: favState.play(index)
                onLongPressed: favState.toggleFavorite(index)
            }
        }
    }
}
