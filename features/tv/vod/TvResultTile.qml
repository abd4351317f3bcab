import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A channel row of the search and favourites panels: logo box, title, group, the star of a
// favourite and the mark of the playing channel.
Item {
    id: tile
    required property string title
    required property string group
    required property bool adult
    required property bool playing
    required property bool favorite
    property bool focused
    property color ink
    signal tapped()
    signal pressAndHold()

    height: 68
    z: focused ? 1 : 0
    Item {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        scale: tile.focused ? TvLook.focusScale : 1
        Behavior on scale { NumberAnimation { duration: TvLook.animationMs } }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: tile.focused ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.35 : 0.9) : TvLook.alpha(tile.ink, 0.04)
            Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
        }
        TvFocusFrame { anchors.fill: parent; radius: 12; focused: tile.focused }
        Rectangle {
            id: logo
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48
            radius: 8
            color: TvLook.alpha(tile.ink, 0.08)
            Icon {
                anchors.centerIn: parent
                name: "live_tv"
                size: 24
                color: tile.focused ? "white" : TvLook.alpha(tile.ink, 0.5)
            }
        }
        Column {
            anchors.left: logo.right
            anchors.leftMargin: 14
            anchors.right: marks.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            TvText {
                width: parent.width
                text: tile.title
                elide: Text.ElideRight
                color: tile.focused ? "white" : tile.ink
                font.pixelSize: 18
                font.weight: tile.focused ? Font.DemiBold : Font.Normal
            }
            TvText {
                width: parent.width
                visible: text !== ""
                text: tile.group
                elide: Text.ElideRight
                color: TvLook.alpha(tile.focused ? "white" : tile.ink, 0.6)
                font.pixelSize: 13
            }
        }
        Row {
            id: marks
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Icon {
                visible: tile.playing
                name: "play_arrow"
                color: tile.focused || Theme.dark ? "white" : Theme.seedColor
            }
            Icon {
                visible: tile.adult
                name: "lock"
                color: TvLook.alertColor
            }
            Icon {
                objectName: "favoriteStar"
                name: tile.favorite ? "star" : "star_border"
                color: tile.favorite ? "#FFC107" : TvLook.alpha(tile.focused ? "white" : tile.ink, 0.35)
            }
        }
    }
    TapHandler {
        onTapped: tile.tapped()
        onLongPressed: tile.pressAndHold()
    }
}
