import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The episodes of an opened series over the series list: a header, the seasons on the
// left and the chosen season's episodes on the right. The state reads every key.
FocusScope {
    id: overlay
    objectName: "tvEpisodesOverlay"
    property QtObject episodes
    property color ink
    readonly property bool ready: episodes ? !episodes.loading && episodes.errorText === "" : false

    Keys.onPressed: (e) => e.accepted = episodes ? episodes.key(e.key, true, e.isAutoRepeat) : false
    Keys.onReleased: (e) => e.accepted = episodes && !e.isAutoRepeat ? episodes.key(e.key, false, false) : false

    Rectangle { anchors.fill: parent; color: "black" }

    TvBusyRing {
        anchors.centerIn: parent
        visible: overlay.episodes ? overlay.episodes.loading : false
        width: 40
        height: 40
        stroke: 3
        color: "white"
    }
    TvText {
        objectName: "tvEpisodesError"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: overlay.episodes ? overlay.episodes.errorText !== "" : false
        text: overlay.episodes ? L10n.t.genericError(overlay.episodes.errorText) : ""
        color: TvLook.alpha("white", 0.7)
        font.pixelSize: 18
    }

    Column {
        anchors.fill: parent
        visible: overlay.ready
        Rectangle {
            id: header
            width: parent.width
            height: 76
            color: "#0F1B33"
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 24
                anchors.right: parent.right
                anchors.rightMargin: 24
                anchors.verticalCenter: parent.verticalCenter
                spacing: 14
                NetImage {
                    visible: overlay.episodes ? overlay.episodes.cover !== "" : false
                    width: 36
                    height: 48
                    radius: 4
                    source: overlay.episodes ? overlay.episodes.cover : ""
                    decodeWidth: 96
                    fillMode: Image.PreserveAspectCrop
                    placeholderIcon: "tv"
                }
                TvText {
                    objectName: "tvEpisodesTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: header.width - 48 - hint.width - 36 - 28 - 14
                    text: overlay.episodes ? overlay.episodes.name : ""
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font.pixelSize: 20
                    font.bold: true
                }
                TvText {
                    id: hint
                    anchors.verticalCenter: parent.verticalCenter
                    text: L10n.t.backClose
                    color: TvLook.alpha("white", 0.5)
                    font.pixelSize: 12
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: TvLook.alpha("white", 0.12) }
        Row {
            width: parent.width
            height: parent.height - header.height - 1
            // Each list's bounds for its rows; the list leaves room inside for the focused
            // one, which grows and glows.
            Item {
                width: 180
                height: parent.height
                clip: true
                TvRowList {
                    id: seasons
                    objectName: "ep-seasons"
                    readonly property real room: TvLook.focusRoom(parent.width, 8)
                    anchors.fill: parent
                    anchors.leftMargin: room
                    anchors.rightMargin: room
                    // Above and below: what the focused row reaches (rows 48 high).
                    topMargin: TvLook.focusRoom(48, 2)
                    bottomMargin: TvLook.focusRoom(48, 2)
                    model: overlay.episodes ? overlay.episodes.seasons : []
                    cursor: overlay.episodes ? overlay.episodes.seasonIndex : 0
                    rowHeight: 48
                    align: "top"
                    delegate: Item {
                        id: seasonRow
                        required property int index
                        required property var modelData
                        readonly property bool current: overlay.episodes && index === overlay.episodes.seasonIndex
                        readonly property bool lit: current && overlay.episodes.seasonsActive
                        objectName: "tvSeasonRow_" + index
                        width: ListView.view.width
                        height: 48
                        visible: ListView.view.shows(y, height, lit)
                        z: lit ? 1 : 0
                        Item {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 2
                            anchors.bottomMargin: 2
                            scale: seasonRow.lit ? TvLook.focusScale : 1
                            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: seasonRow.lit ? TvLook.alpha(Theme.seedColor, 0.3)
                                     : seasonRow.current ? TvLook.alpha("white", 0.08) : "transparent"
                                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                            }
                            TvFocusFrame { anchors.fill: parent; radius: 8; focused: seasonRow.lit }
                            TvText {
                                anchors.fill: parent
                                anchors.margins: 12
                                verticalAlignment: Text.AlignVCenter
                                elide: Text.ElideRight
                                text: L10n.t.season(seasonRow.modelData)
                                color: seasonRow.current ? "white" : TvLook.alpha("white", 0.6)
                                font.pixelSize: 15
                                font.weight: seasonRow.current ? Font.DemiBold : Font.Normal
                            }
                        }
                        TapHandler { onTapped: overlay.episodes.chooseSeason(seasonRow.index) }
                    }
                }
            }
            Rectangle { width: 1; height: parent.height; color: TvLook.alpha("white", 0.12) }
            Item {
                width: parent.width - 181
                height: parent.height
                clip: true
                TvText {
                    objectName: "tvNoEpisodes"
                    anchors.centerIn: parent
                    visible: episodeList.count === 0
                    text: L10n.t.noEpisodesFound
                    color: TvLook.alpha("white", 0.6)
                    font.pixelSize: 18
                }
                TvRowList {
                    id: episodeList
                    objectName: "ep-episodes"
                    readonly property real room: TvLook.focusRoom(parent.width, 8)
                    anchors.fill: parent
                    anchors.leftMargin: room
                    anchors.rightMargin: room
                    topMargin: room
                    bottomMargin: room
                    model: overlay.episodes ? overlay.episodes.episodes : []
                    cursor: overlay.episodes ? overlay.episodes.episodeIndex : 0
                    rowHeight: 68
                    align: "top"
                    delegate: Item {
                        id: episodeRow
                        required property int index
                        required property var modelData
                        readonly property bool lit: overlay.episodes && !overlay.episodes.seasonsActive
                                                    && index === overlay.episodes.episodeIndex
                        objectName: "tvEpisodeRow_" + index
                        width: ListView.view.width
                        height: 68
                        visible: ListView.view.shows(y, height, lit)
                        z: lit ? 1 : 0
                        Item {
                            anchors.fill: parent
                            anchors.leftMargin: 8
                            anchors.rightMargin: 8
                            anchors.topMargin: 2
                            anchors.bottomMargin: 2
                            scale: episodeRow.lit ? TvLook.focusScale : 1
                            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: episodeRow.lit ? TvLook.alpha(Theme.seedColor, 0.25) : "transparent"
                                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                            }
                            TvFocusFrame { anchors.fill: parent; radius: 8; focused: episodeRow.lit }
                            Rectangle {
                                id: badge
                                x: 14
                                anchors.verticalCenter: parent.verticalCenter
                                width: 36
                                height: 36
                                radius: 18
                                color: episodeRow.lit ? TvLook.alpha(Theme.seedColor, 0.4) : TvLook.alpha("white", 0.08)
                                TvText {
                                    anchors.centerIn: parent
                                    text: episodeRow.modelData.number
                                    color: "white"
                                    font.pixelSize: 13
                                    font.bold: true
                                }
                            }
                            TvText {
                                anchors.left: badge.right
                                anchors.leftMargin: 14
                                anchors.right: play.left
                                anchors.rightMargin: 8
                                anchors.verticalCenter: parent.verticalCenter
                                text: episodeRow.modelData.title
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                elide: Text.ElideRight
                                color: episodeRow.lit ? "white" : TvLook.alpha("white", 0.7)
                                font.pixelSize: 14
                            }
                            Icon {
                                id: play
                                anchors.right: parent.right
                                anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                visible: episodeRow.lit
                                name: "play_arrow"
                                size: 20
                                color: Theme.seedColor
                            }
                        }
                        TapHandler { onTapped: overlay.episodes.activate(episodeRow.index) }
                    }
                }
            }
        }
    }
}
