import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// One channel row of the TV favourites browser and search results: logo, name, the
// programme on air with its progress, the favourite star and the playing mark. The list
// keeps the cursor and says whether this row is it.
//
//   TvChannelTile { services: home.services; channel: model.channelId; focused: ...
//                   onTapped: ...; onLongPressed: ... }
Item {
    id: tile
    property alias services: info.services
    // The channel's id (a list's `channelId` role keeps its own name).
    property alias channel: info.channelId
    property bool focused
    property color ink: Theme.onSurface
    signal tapped()
    signal longPressed()
    readonly property bool playing: info.playing
    readonly property bool favorite: info.favorite
    height: 68
    z: focused ? 1 : 0

    TvChannelNow { id: info }

    Item {
        id: body
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        anchors.topMargin: 2
        anchors.bottomMargin: 2
        scale: tile.focused ? TvLook.focusScale : 1
        Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
        TvFocusFrame {
            anchors.fill: parent
            radius: 12
            focused: tile.focused
            idleBorderWidth: 2
            idleBorderColor: tile.playing ? TvLook.alpha(Theme.seedColor, 0.4) : "transparent"
        }
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: 10
            color: tile.focused ? TvLook.alpha(Theme.seedColor, 0.28)
                                : tile.playing ? TvLook.alpha(Theme.seedColor, 0.12) : "transparent"
            Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
        }
        Item {
            id: logoBox
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            Rectangle {
                objectName: "tvTileDefaultLogo"
                anchors.fill: parent
                visible: logo.status !== Image.Ready
                radius: 8
                color: TvLook.alpha(tile.ink, 0.08)
                Icon { anchors.centerIn: parent; name: "live_tv"; size: 24; color: TvLook.alpha(tile.ink, 0.45) }
            }
            Image {
                id: logo
                anchors.fill: parent
                source: NetImages.source(info.logo)
                sourceSize.width: 128
                fillMode: Image.PreserveAspectFit
                asynchronous: true
            }
        }
        Column {
            anchors.left: logoBox.right
            anchors.leftMargin: 14
            anchors.right: marks.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            TvText {
                horizontalAlignment: Text.AlignLeft
                objectName: "tvTileTitle"
                width: parent.width
                text: info.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: tile.focused || tile.playing ? tile.ink : TvLook.alpha(tile.ink, 0.7)
                font.pixelSize: 17
                font.weight: tile.focused || tile.playing ? Font.DemiBold : Font.Normal
            }
            TvText {
                horizontalAlignment: Text.AlignLeft
                objectName: "tvTileNow"
                visible: info.hasNow
                width: parent.width
                text: info.nowTitle
                elide: Text.ElideRight
                maximumLineCount: 1
                color: TvLook.alpha(tile.ink, 0.55)
                font.pixelSize: 13
            }
            Rectangle {
                visible: info.hasNow
                width: parent.width
                height: 2
                color: TvLook.alpha(tile.ink, 0.1)
                Rectangle {
                    width: parent.width * info.nowProgress
                    height: 2
                    color: TvLook.alpha(Theme.seedColor, 0.7)
                }
            }
        }
        Row {
            id: marks
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Icon {
                objectName: "tvTileStar"
                visible: tile.favorite || tile.focused
                name: tile.favorite ? "star" : "star_border"
                size: 18
                color: tile.favorite ? "#FFC107" : TvLook.alpha(tile.ink, 0.5)
            }
            Icon {
                objectName: "tvTilePlaying"
                visible: tile.playing
                name: "play_arrow"
                size: 18
                color: Theme.seedColor
            }
        }
    }
    TapHandler {
        onTapped: tile.tapped()
        onLongPressed: tile.longPressed()
    }
}
