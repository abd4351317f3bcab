import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// Channels, films and series of the active playlist searched together as the user types.
Rectangle {
    id: page
    objectName: "globalSearch"
    property QtObject navigator
    property var routeProps
    property int routeKey
    property QtObject services
    color: Theme.scaffoldBackground
    Keys.onEscapePressed: page.navigator.remove(page.routeKey)
    // The route hands the keyboard to the page; the field takes it.
    onActiveFocusChanged: if (activeFocus) field.forceActiveFocus()

    SearchState { id: search; services: page.services }

    Rectangle {
        id: bar
        width: parent.width
        height: 64
        color: Theme.appBarBackground
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 8
            spacing: 4
            IconButton {
                objectName: "backButton"
                iconName: "arrow_back"
                color: Theme.appBarForeground
                onClicked: page.navigator.remove(page.routeKey)
            }
            TextField {
                id: field
                objectName: "globalSearchField"
                horizontalAlignment: Text.AlignLeft
                Layout.fillWidth: true
                focus: true
                placeholderText: L10n.t.searchAllHint
                placeholderTextColor: Theme.onSurfaceVariant
                font: Theme.titleMedium
                color: Theme.appBarForeground
                selectByMouse: true
                background: Item {}
                onTextChanged: search.text = text
                Keys.onEscapePressed: page.navigator.remove(page.routeKey)
            }
            IconButton {
                objectName: "globalSearchClear"
                visible: field.text.length > 0
                iconName: "close"
                color: Theme.appBarForeground
                onClicked: { field.clear(); field.forceActiveFocus() }
            }
        }
    }

    Item {
        anchors { top: bar.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
        Text {
            objectName: "globalSearchHint"
            horizontalAlignment: Text.AlignLeft
            anchors.centerIn: parent
            visible: search.phase !== "results"
            text: search.phase === "short" ? L10n.t.typeAtLeast2Letters : L10n.t.noResults
            font: Theme.bodyLarge
            color: Theme.onSurfaceVariant
        }
        ListView {
            id: list
            objectName: "globalSearchResults"
            anchors.fill: parent
            visible: search.phase === "results"
            clip: true
            model: search.results
            ScrollBar.vertical: ScrollBar {}
            delegate: Loader {
                id: row
                required property string kind
                required property string itemId
                required property string title
                required property string subtitle
                required property string picture
                required property bool favorite
                required property int count
                width: ListView.view.width
                sourceComponent: kind === "end" ? end : kind.endsWith("Header") ? header : hit
                Component {
                    id: end
                    Item { height: 24 }
                }
                Component {
                    id: header
                    Text {
                        objectName: "globalSearch_" + row.kind
                        horizontalAlignment: Text.AlignLeft
                        leftPadding: 16
                        rightPadding: 16
                        topPadding: 18
                        bottomPadding: 6
                        text: row.kind === "channelsHeader" ? L10n.t.liveChannelsCount(row.count)
                            : row.kind === "filmsHeader" ? L10n.t.moviesCount(row.count) : L10n.t.seriesCount(row.count)
                        font.family: Theme.bodyMedium.family
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        color: Theme.primary
                    }
                }
                Component {
                    id: hit
                    ItemDelegate {
                        objectName: "hit_" + row.kind + "_" + row.itemId
                        height: 64
                        hoverEnabled: true
                        background: Rectangle { color: parent.hovered ? Theme.surfaceContainerHigh : "transparent" }
                        onClicked: {
                            if (row.kind === "channel") search.playChannel(row.itemId)
                            else if (row.kind === "film") page.navigator.push("filmDetails", { filmId: row.itemId })
                            else page.navigator.push("seriesDetails", { seriesId: row.itemId }, false)
                        }
                        contentItem: RowLayout {
                            spacing: 16
                            NetImage {
                                Layout.preferredWidth: 44
                                Layout.preferredHeight: 44
                                Layout.leftMargin: 4
                                radius: 6
                                source: row.picture
                                decodeWidth: 200
                                fillMode: row.kind === "channel" ? Image.PreserveAspectFit : Image.PreserveAspectCrop
                                placeholderIcon: row.kind === "channel" ? "live_tv" : row.kind === "film" ? "movie" : "video_library"
                            }
                            Column {
                                Layout.fillWidth: true
                                Text { horizontalAlignment: Text.AlignLeft; width: parent.width; text: row.title; font: Theme.bodyLarge; color: Theme.onSurface
                                       elide: Text.ElideRight; maximumLineCount: 1 }
                                Text { horizontalAlignment: Text.AlignLeft; width: parent.width; visible: row.subtitle.length > 0; text: row.subtitle
                                       font.family: Theme.bodyMedium.family; font.pixelSize: 11; color: Theme.onSurfaceVariant
                                       elide: Text.ElideRight; maximumLineCount: 1 }
                            }
                            IconButton {
                                objectName: "star_" + row.itemId
                                visible: row.kind === "channel"
                                iconName: row.favorite ? "star" : "star_border"
                                color: row.favorite ? "#FFC107" : Theme.onSurfaceVariant
                                tip: row.favorite ? L10n.t.removeFromFavorites : L10n.t.addToFavorites
                                onClicked: search.toggleFavorite(row.itemId)
                            }
                        }
                    }
                }
            }
        }
    }
}
