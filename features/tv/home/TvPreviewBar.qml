import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The loaded channel above the content: its picture (the one video surface, shared with
// the full player) and its name. OK opens the full player.
Item {
    id: bar
    objectName: "tv-preview"
    property QtObject home
    property color ink
    readonly property bool lit: activeFocus
    height: 148
    activeFocusOnTab: true

    Rectangle {
        anchors.fill: parent
        anchors.margins: 6
        radius: 12
        color: bar.lit ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.25 : 0.9) : "transparent"
    }
    TvFocusFrame {
        anchors.fill: parent
        anchors.margins: 6
        radius: 12
        focused: bar.lit
    }
    Media3Video {
        id: video
        objectName: "tvPreviewVideo"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 232
        height: 130
        key: Media3.sharedVideoKey
        TapHandler { onTapped: bar.home.openPreview() }
    }
    Column {
        anchors.left: video.right
        anchors.leftMargin: 20
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        TvText {
            objectName: "tvPreviewTitle"
            width: parent.width
            text: bar.home ? bar.home.playerTitle : ""
            elide: Text.ElideRight
            color: bar.lit ? "white" : bar.ink
            font.pixelSize: 22
            font.weight: Font.Bold
        }
        Row {
            spacing: 6
            Rectangle {
                width: 8
                height: 8
                radius: 4
                anchors.verticalCenter: parent.verticalCenter
                color: bar.home && bar.home.playerPlaying ? "#E53935" : TvLook.alpha(bar.ink, 0.3)
            }
            TvText {
                text: L10n.t.live
                color: TvLook.alpha(bar.lit ? "white" : bar.ink, 0.7)
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
        }
    }
}
