import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Player
import Oskelu.Ui

// The full player page: pushed not opaque over the home, it holds the one video
// surface while open; closing it hands the picture back to the mini player.
Rectangle {
    id: page
    objectName: "playerPage"
    property QtObject navigator
    property var routeProps
    property int routeKey
    // The home's state: it knows what plays and closes the page.
    property QtObject state
    color: "black"
    focus: true

    function close() { if (page.state) page.state.closeFullPlayer() }

    Keys.onEscapePressed: page.close()
    Keys.onBackPressed: page.close()
    Keys.onSpacePressed: Player.togglePause()

    VideoSurfaceHost {
        objectName: "playerPageSurface"
        anchors.fill: parent
        player: Player
    }

    // Catches clicks so nothing reaches the home beneath.
    MouseArea { anchors.fill: parent; onDoubleClicked: Player.togglePause() }

    Rectangle {
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 72
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 1; color: "transparent" }
        }
        IconButton {
            id: back
            objectName: "playerPageClose"
            anchors { left: parent.left; leftMargin: 8; verticalCenter: parent.verticalCenter }
            iconName: "arrow_back"
            color: "white"
            tip: L10n.t.closeLabel
            onClicked: page.close()
        }
        Text {
            objectName: "playerPageTitle"
            anchors { left: back.right; leftMargin: 12; right: parent.right; rightMargin: 16
                      verticalCenter: parent.verticalCenter }
            text: page.state ? page.state.playingTitle : ""
            font: Theme.titleMedium
            color: "white"
            elide: Text.ElideRight
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: Player.buffering
        visible: running
    }
    Text {
        objectName: "playerPageError"
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: text !== ""
        text: Player.errorText
        color: "white"
        font: Theme.bodyLarge
    }
}
