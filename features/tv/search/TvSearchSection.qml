import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The search panel: the field (filled from the on-screen keyboard) and the live channels
// of the active playlist whose title holds its text. Built anew on every visit.
FocusScope {
    id: panel
    objectName: "tvSearchSection"
    property QtObject home
    property color ink
    readonly property QtObject state: searchState

    TvSearchState {
        id: searchState
        services: panel.home ? panel.home.services : null
        onFieldFocusWanted: field.forceActiveFocus()
        onResultsFocusWanted: results.forceActiveFocus()
    }

    Rectangle {
        id: field
        objectName: "search-field"
        x: 16
        y: 16
        width: parent.width - 32
        height: Math.max(52, fieldText.implicitHeight + 20)
        radius: 10
        focus: true
        activeFocusOnTab: true
        color: activeFocus ? "#1A2F5A" : TvLook.alpha(panel.ink, 0.06)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
        TvFocusFrame {
            anchors.fill: parent
            radius: 10
            borderWidth: 2
            focused: field.activeFocus
        }
        Icon {
            id: searchIcon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            name: "search"
            color: field.activeFocus ? "white" : TvLook.alpha(panel.ink, 0.6)
        }
        TvText {
            id: fieldText
            objectName: "searchFieldText"
            anchors.left: searchIcon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            elide: Text.ElideRight
            text: searchState.query !== "" ? searchState.query : L10n.t.channelNameHint
            color: searchState.query === "" ? TvLook.alpha(field.activeFocus ? "white" : panel.ink, 0.45)
                 : field.activeFocus ? "white" : panel.ink
            font.pixelSize: 20
        }
        TapHandler { onTapped: searchState.openKeyboard() }
        Keys.onPressed: (e) => e.accepted = searchState.fieldKey(e.key, true, e.isAutoRepeat)
    }

    Item {
        id: below
        anchors.top: field.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        TvText {
            objectName: "tvSearchMessage"
            anchors.centerIn: parent
            visible: results.count === 0
            text: searchState.query.length < 2 ? L10n.t.typeAtLeast2Letters : L10n.t.noChannelsFound
            color: TvLook.alpha(panel.ink, 0.6)
            font.pixelSize: 18
        }
        // The keys' node; the list inside never holds the focus itself, so rows built anew
        // never take it away.
        FocusScope {
            id: results
            objectName: "search-results"
            anchors.fill: parent
            activeFocusOnTab: true
            // The list's bounds for its rows; the list leaves room inside for the focused one.
            clip: true
            readonly property alias count: resultsView.count
            readonly property alias model: resultsView.model
            readonly property alias currentIndex: resultsView.cursor
            Keys.onPressed: (e) => e.accepted = searchState.resultsKey(e.key, true, e.isAutoRepeat)
            Keys.onReleased: (e) => e.accepted = !e.isAutoRepeat && searchState.resultsKey(e.key, false, false)
            TvRowList {
                id: resultsView
                objectName: "search-results-view"
                anchors.fill: parent
                // Room for the focused row, which grows and glows.
                readonly property real room: TvLook.focusRoom(panel.width, 4)
                anchors.leftMargin: room
                anchors.rightMargin: room
                topMargin: room
                bottomMargin: room
                reuseItems: true
                model: searchState.results
                // The focused result at the top, as far as the list goes.
                cursor: searchState.focusedIndex
                rowHeight: 68
                align: "top"
                delegate: TvChannelTile {
                    required property int index
                    required property string channelId
                    objectName: "tvSearchResult_" + index
                    width: ListView.view.width
                    services: panel.home ? panel.home.services : null
                    channel: channelId
                    ink: panel.ink
                    focused: index === searchState.focusedIndex
                    visible: ListView.view.shows(y, height, focused)
                    onTapped: searchState.play(index)
                    onLongPressed: searchState.toggleFavorite(index)
                }
            }
        }
    }
}
