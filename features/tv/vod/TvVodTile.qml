import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// One film or series row: cover (or a placeholder), name and, for films, the rating.
// Focused, it grows, fills with the primary colour and shows where OK leads.
Item {
    id: tile
    required property string name
    required property string cover
    required property string rating
    property bool series
    property bool focused
    property color ink
    signal tapped()

    height: 82
    z: focused ? 1 : 0
    Item {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        anchors.topMargin: 3
        anchors.bottomMargin: 3
        scale: tile.focused ? TvLook.focusScale : 1
        Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: tile.focused ? TvLook.alpha(Theme.seedColor, 0.25) : "transparent"
            Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
        }
        TvFocusFrame {
            anchors.fill: parent
            radius: 8
            focused: tile.focused
            idleBorderWidth: 1.5
        }
        NetImage {
            id: coverBox
            objectName: "tvVodCover"
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 60
            radius: 4
            source: tile.cover
            decodeWidth: 128
            fillMode: Image.PreserveAspectCrop
            placeholderIcon: tile.series ? "tv" : "movie"
        }
        Column {
            anchors.left: coverBox.right
            anchors.leftMargin: 12
            anchors.right: mark.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            TvText {
                width: parent.width
                text: tile.name
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
                color: tile.focused ? (Theme.dark ? "white" : tile.ink) : TvLook.alpha(tile.ink, 0.85)
                font.pixelSize: 14
                font.weight: tile.focused ? Font.DemiBold : Font.Normal
            }
            TvText {
                visible: !tile.series && tile.rating !== ""
                text: "★ " + tile.rating
                color: "#FFC107"
                font.pixelSize: 12
            }
        }
        Icon {
            id: mark
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: tile.focused
            name: tile.series ? "chevron_right" : "play_arrow"
            size: 22
            color: Theme.seedColor
        }
    }
    TapHandler { onTapped: tile.tapped() }
}
