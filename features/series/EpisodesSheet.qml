import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// The episodes of one series in a sheet over the page that opened it (a route pushed
// not opaque): 0.7 of the height, dragged up to 0.95 by its handle; seasons open and
// close, the first one open.
Item {
    id: page
    objectName: "episodesSheet"
    property QtObject navigator
    property var routeProps
    property int routeKey
    property QtObject services
    property real share: 0.7
    focus: true
    function close() { page.navigator.remove(page.routeKey) }
    Keys.onEscapePressed: page.close()

    EpisodesState {
        id: episodes
        seriesId: page.routeProps ? page.routeProps.seriesId || "" : ""
        services: page.services
        routeKey: page.routeKey
    }

    // The shade: a tap outside the sheet closes it.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.4)
        MouseArea { anchors.fill: parent; onClicked: page.close() }
    }

    Rectangle {
        id: sheet
        objectName: "episodesPanel"
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 720)
        height: Math.round(parent.height * page.share)
        radius: 16
        color: Theme.bottomSheetBackground
        // Square off the bottom corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 16; color: parent.color }
        MouseArea { anchors.fill: parent }  // taps inside stay inside

        Item {
            id: handle
            width: parent.width
            height: 20
            Rectangle {
                width: 32; height: 4; radius: 2
                anchors.centerIn: parent
                color: Theme.onSurfaceVariant
                opacity: 0.4
            }
            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                property real startShare
                onActiveChanged: if (active) startShare = page.share
                onTranslationChanged: page.share = Math.max(0.3, Math.min(0.95, startShare - translation.y / page.height))
            }
        }
        Row {
            id: head
            anchors.top: handle.bottom
            x: 16
            width: parent.width - 24
            height: 48
            Text {
                objectName: "episodesTitle"
                horizontalAlignment: Text.AlignLeft
                width: parent.width - close.width
                anchors.verticalCenter: parent.verticalCenter
                text: episodes.name
                font.family: Theme.bodyMedium.family
                font.pixelSize: 16
                font.bold: true
                color: Theme.onSurface
                elide: Text.ElideRight
            }
            IconButton {
                id: close
                objectName: "episodesClose"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "close"
                tip: L10n.t.closeLabel
                onClicked: page.close()
            }
        }
        Rectangle { id: divider; anchors.top: head.bottom; width: parent.width; height: 1; color: Theme.dividerColor }

        Item {
            anchors { top: divider.bottom; left: parent.left; right: parent.right; bottom: parent.bottom }
            BusyIndicator { anchors.centerIn: parent; visible: episodes.loading; running: visible }
            Text {
                objectName: "episodesError"
                anchors.centerIn: parent
                width: parent.width - 48
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                visible: episodes.errorText.length > 0
                text: L10n.t.genericError(episodes.errorText)
                font: Theme.bodyLarge
                color: Theme.error
            }
            Text {
                objectName: "noEpisodes"
                horizontalAlignment: Text.AlignLeft
                anchors.centerIn: parent
                visible: episodes.empty
                text: L10n.t.noEpisodesFound
                font: Theme.bodyLarge
                color: Theme.onSurfaceVariant
            }
            ListView {
                id: list
                objectName: "episodeList"
                anchors.fill: parent
                clip: true
                model: episodes.rows
                ScrollBar.vertical: ScrollBar {}
                delegate: ItemDelegate {
                    id: row
                    required property bool isSeason
                    required property var season
                    required property var episodeCount
                    required property bool expanded
                    required property var episode
                    required property string title
                    required property string episodeId
                    objectName: isSeason ? "season_" + season : "episode_" + episodeId
                    width: ListView.view.width
                    height: isSeason ? 60 : 52
                    onClicked: isSeason ? episodes.toggleSeason(season) : episodes.play(episodeId)
                    background: Rectangle { color: row.hovered ? Theme.surfaceContainerHigh : "transparent" }
                    contentItem: Item {
                        Column {
                            visible: row.isSeason
                            anchors.left: parent.left
                            anchors.leftMargin: 8
                            anchors.right: chevron.left
                            anchors.verticalCenter: parent.verticalCenter
                            Text { horizontalAlignment: Text.AlignLeft; text: row.isSeason ? L10n.t.season(row.season) : ""; font.family: Theme.bodyMedium.family; font.pixelSize: 15; font.bold: true
                                   color: Theme.onSurface; width: parent.width; elide: Text.ElideRight }
                            Text { horizontalAlignment: Text.AlignLeft; text: row.isSeason ? L10n.t.episodeCount(row.episodeCount) : ""; font: Theme.bodySmall
                                   color: Theme.onSurfaceVariant; width: parent.width; elide: Text.ElideRight }
                        }
                        Icon {
                            id: chevron
                            visible: row.isSeason
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.expanded ? "expand_less" : "expand_more"
                        }
                        Rectangle {
                            id: badge
                            visible: !row.isSeason
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            width: 32; height: 32; radius: 16
                            color: Theme.primaryContainer
                            Text { horizontalAlignment: Text.AlignLeft; anchors.centerIn: parent; text: row.isSeason ? "" : row.episode
                                   font: Theme.labelLarge; color: Theme.onPrimaryContainer }
                        }
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            visible: !row.isSeason
                            anchors.left: badge.right
                            anchors.leftMargin: 16
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.title
                            font: Theme.bodyLarge
                            color: Theme.onSurface
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                }
            }
        }
    }
}
