import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The loaded channel full screen, in place of the home's columns: the shared video
// surface and the channel's name. Back shows the home again; OK pauses and resumes.
FocusScope {
    id: player
    objectName: "tvFullPlayer"
    property QtObject home
    focus: true

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    Media3Video {
        objectName: "tvFullPlayerVideo"
        anchors.fill: parent
        key: Media3.sharedVideoKey
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 96
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
        }
        TvText {
            objectName: "tvFullPlayerTitle"
            anchors.left: parent.left
            anchors.leftMargin: 48
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 28
            text: player.home ? player.home.playerTitle : ""
            font.pixelSize: 26
            font.weight: Font.Bold
        }
    }
    Keys.onPressed: (e) => e.accepted = player.home ? player.home.key(TvHome.PlayerNode, e.key, true, e.isAutoRepeat) : false
    Keys.onReleased: (e) => e.accepted = player.home ? player.home.key(TvHome.PlayerNode, e.key, false, e.isAutoRepeat) : false
}
