import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot full-screen player, built by the home in place of its columns: the shared
// video surface, the covers while a stream starts, the overlays and bars, and the channel
// list. Every key goes to the screen's state, which takes them all.
FocusScope {
    id: screen
    objectName: "tvFullPlayer"
    property QtObject services
    readonly property QtObject state: playerState
    focus: true

    TvPlayerScreenState {
        id: playerState
        services: screen.services
    }
    Component.onDestruction: playerState.dispose()

    // The first drawn frame lets keys in; offscreen windows draw only when asked, so a
    // short timer stands in for a frame that never comes.
    Connections {
        target: screen.Window.window
        function onFrameSwapped() { playerState.frameDone() }
    }
    Timer {
        interval: 50
        running: !playerState.keysReady
        repeat: true
        onTriggered: { if (screen.Window.window) screen.Window.window.update(); playerState.frameDone() }
    }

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
        objectName: "tvPlayerCover"
        anchors.fill: parent
        color: "black"
        visible: playerState.coverShown
    }
    // Big enough to be seen from across the room.
    TvBusyRing {
        objectName: "tvPlayerSpinner"
        anchors.centerIn: parent
        width: 72
        height: 72
        stroke: 5
        visible: playerState.spinnerShown
    }
    Column {
        objectName: "tvPlayerFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 160, 720)
        spacing: 14
        // Under the channel list it would show through its half-transparent columns.
        visible: playerState.failed && !playerState.navOpen
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "error_outline"
            size: 56
            color: "#FF8A80"
        }
        TvText {
            objectName: "tvPlayerFailedText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: playerState.failed ? L10n.t.playbackFailed : ""
            font.pixelSize: 22
            color: "white"
        }
        // When nothing tries again by itself: the key that does.
        TvText {
            objectName: "tvPlayerRetryHint"
            visible: playerState.okRetries
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: visible ? L10n.t.playbackRetryOk : ""
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: TvLook.alpha("white", 0.8)
        }
    }
    Item {
        id: bottomBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: playerState.live ? strip.height : transport.height
        opacity: playerState.bottomBarShown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
        TvPlayerEpgStrip {
            id: strip
            width: parent.width
            anchors.bottom: parent.bottom
            visible: playerState.live
            player: playerState
        }
        TvPlayerTransportBar {
            id: transport
            width: parent.width
            anchors.bottom: parent.bottom
            visible: !playerState.live
            player: playerState
        }
    }
    TvPlayerInfoOverlay {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        player: playerState
        // Faded, never hidden: the title stays readable to tools while the overlay is out.
        opacity: playerState.infoVisible && !playerState.navOpen && !playerState.startCover ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 250 } }
    }
    Row {
        objectName: "tvPlayerChips"
        // Under the channel list they would show through its header.
        visible: !playerState.navOpen
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 20
        anchors.rightMargin: 24
        spacing: 8
        TvPlayerChip {
            visible: playerState.recording
            icon: "fiber_manual_record"
            iconColor: "#FF5252"
            label: "REC"
        }
        TvPlayerChip {
            visible: playerState.sleepLabel.length > 0
            icon: "bedtime"
            iconColor: "#81D4FA"
            label: playerState.sleepLabel
        }
    }
    Rectangle {
        objectName: "tvPlayerDigits"
        visible: playerState.digitBuffer.length > 0
        anchors.top: parent.top
        anchors.right: parent.right
        // Below the key hints of the info overlay, which it would otherwise cover.
        anchors.topMargin: 196
        anchors.rightMargin: 48
        width: digits.implicitWidth + 40
        height: 64
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.8)
        border.width: 1
        border.color: TvLook.alpha("white", 0.15)
        TvText {
            id: digits
            anchors.centerIn: parent
            text: playerState.digitBuffer
            font.pixelSize: 28
            font.weight: Font.Bold
            font.letterSpacing: 6
        }
    }
    TvPlayerActionBar {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: TvLook.playerActionBarMargin
        visible: playerState.actionBarOpen
        player: playerState
    }
    Loader {
        anchors.fill: parent
        active: playerState.navOpen
        sourceComponent: TvPlayerNavOverlay { player: playerState }
    }

    Keys.onPressed: (e) => e.accepted = playerState.key(e.key, true, e.isAutoRepeat)
    Keys.onReleased: (e) => e.accepted = playerState.key(e.key, false, e.isAutoRepeat)
}
