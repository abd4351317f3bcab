import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The live channel's programme on the air now, at the bottom of the player; nothing
// without a guide entry.
Item {
    id: strip
    objectName: "tvPlayerEpgStrip"
    property QtObject player
    readonly property bool shown: player && player.hasProgram
    height: shown ? 120 : 0

    Rectangle {
        anchors.fill: parent
        visible: strip.shown
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.85) }
        }
    }
    Column {
        visible: strip.shown
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 48
        anchors.bottomMargin: 32
        spacing: 10
        Row {
            spacing: 12
            width: parent.width
            Rectangle {
                width: liveText.implicitWidth + 14
                height: 22
                radius: 4
                color: "#E53935"
                anchors.verticalCenter: parent.verticalCenter
                TvText { id: liveText; anchors.centerIn: parent; text: L10n.t.live; font.pixelSize: 12; font.weight: Font.Bold }
            }
            TvText {
                objectName: "tvPlayerProgram"
                text: strip.player ? strip.player.programTitle : ""
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width - 200)
            }
            TvText {
                anchors.verticalCenter: parent.verticalCenter
                text: strip.player ? strip.player.programLength : ""
                color: TvLook.alpha("white", 0.6)
                font.pixelSize: 14
            }
        }
        Rectangle {
            width: parent.width
            height: 3
            color: TvLook.alpha("white", 0.18)
            Rectangle {
                width: parent.width * (strip.player ? strip.player.programProgress : 0)
                height: parent.height
                color: Theme.seedColor
            }
        }
    }
}
