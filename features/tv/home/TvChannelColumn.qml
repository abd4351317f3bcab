import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The live section's content: the channels of the selected group, one tile each. It is
// the "tv-epg-grid" focus node; the home's state moves its row and plays on OK.
ListView {
    id: list
    objectName: "tv-epg-grid"
    property QtObject home
    property color ink
    readonly property bool focused: activeFocus

    clip: true
    interactive: false
    keyNavigationEnabled: false
    activeFocusOnTab: true
    topMargin: 8
    bottomMargin: 8
    model: home ? home.channels : null
    currentIndex: home ? home.channelIndex : 0
    highlightFollowsCurrentItem: false
    highlightRangeMode: ListView.ApplyRange
    preferredHighlightBegin: height / 2 - 34
    preferredHighlightEnd: height / 2 + 34
    highlightMoveDuration: 120
    reuseItems: true
    delegate: Item {
        id: tile
        required property int index
        required property string title
        required property string group
        required property bool adult
        required property bool playing
        readonly property bool lit: ListView.isCurrentItem && list.focused
        objectName: "tvChannelTile_" + index
        width: ListView.view.width
        height: 68
        z: lit ? 1 : 0
        Item {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 3
            anchors.bottomMargin: 3
            scale: tile.lit ? TvLook.focusScale : 1
            Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: tile.lit ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.35 : 0.9) : TvLook.alpha(list.ink, 0.04)
            }
            TvFocusFrame {
                anchors.fill: parent
                radius: 12
                focused: tile.lit
            }
            Rectangle {
                id: logo
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 48
                height: 48
                radius: 8
                color: TvLook.alpha(list.ink, 0.08)
                Icon {
                    anchors.centerIn: parent
                    name: "live_tv"
                    size: 24
                    color: TvLook.alpha(list.ink, 0.5)
                }
            }
            TvText {
                anchors.left: logo.right
                anchors.leftMargin: 14
                anchors.right: marks.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: tile.title
                elide: Text.ElideRight
                color: tile.lit ? "white" : list.ink
                font.pixelSize: 18
                font.weight: tile.lit ? Font.DemiBold : Font.Normal
            }
            Row {
                id: marks
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Icon {
                    objectName: "playingMark_" + tile.index
                    visible: tile.playing
                    name: "play_arrow"
                    color: tile.lit || Theme.dark ? "white" : Theme.seedColor
                }
                Icon {
                    visible: tile.adult
                    name: "lock"
                    color: TvLook.alertColor
                }
            }
        }
        TapHandler {
            onTapped: list.home.playChannel(tile.index)
        }
    }
}
