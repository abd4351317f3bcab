import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Player
import Oskelu.Ui

// The floating card that keeps playback in view over the home. A tap reopens the full
// player page, the close button or a downward fling stops playback; drags are clamped
// by the home's state, which keeps the position.
Item {
    id: mini
    objectName: "miniPlayer"
    property QtObject state
    // The area the card moves in.
    property real areaWidth
    property real areaHeight
    // Bumped after a drag: the position is read again from the state.
    property int moves: 0
    readonly property point at: {
        mini.moves
        return state ? state.miniPlayerPosition(areaWidth, areaHeight) : Qt.point(0, 0)
    }
    visible: state !== null && state.playing && !state.fullPlayerOpen
    x: at.x
    y: at.y
    width: 180
    height: 108

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.25)
        y: 3
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: "black"
        clip: true
        VideoSurfaceHost {
            objectName: "miniPlayerSurface"
            anchors.fill: parent
            // Only while shown: the page takes the picture while it is open.
            active: mini.visible
            player: Player
        }
        Rectangle {
            anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
            height: 36
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.87) }
            }
            Text {
                objectName: "miniPlayerTitle"
                anchors { fill: parent; leftMargin: 10; rightMargin: 10; bottomMargin: 6 }
                verticalAlignment: Text.AlignBottom
                text: mini.state ? mini.state.playingTitle : ""
                color: "white"
                font: Theme.labelLarge
                elide: Text.ElideRight
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 1.5
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.55)
    }

    MouseArea {
        id: area
        objectName: "miniPlayerCard"
        anchors.fill: parent
        property point last
        property real lastTime
        property real velocity: 0
        property bool dragged: false
        onPressed: (mouse) => {
            const p = mapToItem(mini.parent, mouse.x, mouse.y)
            last = p; lastTime = Date.now(); velocity = 0; dragged = false
        }
        onPositionChanged: (mouse) => {
            const p = mapToItem(mini.parent, mouse.x, mouse.y)
            const dx = p.x - last.x, dy = p.y - last.y
            if (!dragged && Math.abs(dx) + Math.abs(dy) < 4) return
            dragged = true
            const now = Date.now()
            if (now > lastTime) velocity = dy * 1000 / (now - lastTime)
            mini.state.dragMiniPlayer(dx, dy, mini.areaWidth, mini.areaHeight)
            mini.moves++
            last = p; lastTime = now
        }
        onReleased: {
            if (!dragged) return
            if (Date.now() - lastTime > 100) velocity = 0
            if (mini.state.releaseMiniPlayer(velocity)) mini.state.stopPlayback()
        }
        onClicked: if (!dragged) mini.state.openFullPlayer()
    }

    IconButton {
        objectName: "miniPlayerClose"
        anchors { top: parent.top; right: parent.right; topMargin: -2; rightMargin: -2 }
        width: 44
        height: 44
        iconName: "close"
        iconSize: 18
        color: "white"
        tip: L10n.t.closeLabel
        onClicked: mini.state.stopPlayback()
    }
}
