import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// An on-demand item's position and length at the bottom of the player, with the scrub's
// direction and speed while it runs.
Item {
    id: bar
    objectName: "tvPlayerTransport"
    property QtObject player
    height: 150

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.88) }
        }
    }
    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 48
        anchors.bottomMargin: 28
        spacing: 10
        Row {
            width: parent.width
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                size: 28
                name: !bar.player ? "" : bar.player.scrubbing ? (bar.player.seekDirection < 1 ? "fast_rewind" : "fast_forward")
                                                           : (bar.player.playing ? "play_arrow" : "pause")
                color: bar.player && bar.player.scrubbing ? Theme.seedColor : "white"
            }
            TvText {
                visible: bar.player && bar.player.scrubbing
                anchors.verticalCenter: parent.verticalCenter
                text: bar.player && bar.player.scrubSpeed === 2 ? "x2" : "x1"
                color: Theme.seedColor
                font.pixelSize: 16
                font.weight: Font.Bold
            }
            TvText {
                anchors.verticalCenter: parent.verticalCenter
                text: bar.player ? bar.player.title : ""
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: parent.width - times.implicitWidth - 140
            }
            TvText {
                id: times
                objectName: "tvPlayerTimes"
                anchors.verticalCenter: parent.verticalCenter
                text: bar.player ? bar.player.positionText + " / " + bar.player.durationText : ""
                font.pixelSize: 16
            }
        }
        Rectangle {
            width: parent.width
            height: 5
            radius: 2.5
            color: TvLook.alpha("white", 0.18)
            Rectangle {
                width: parent.width * (bar.player ? bar.player.progress : 0)
                height: parent.height
                radius: 2.5
                color: Theme.seedColor
            }
        }
        TvText {
            text: bar.player && bar.player.scrubbing ? L10n.t.scrubHintConfirm : L10n.t.transportHintNormal
            color: TvLook.alpha("white", 0.5)
            font.pixelSize: 13
        }
    }
}
