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

    // The shadow: the primary colour at 25 %, blurred by 14 px, spread by 1 (rings that fade
    // out stand in for the blur).
    Repeater {
        model: 7
        Rectangle {
            required property int index
            readonly property real grow: 1 + index * 2
            x: -grow
            y: -grow + 3
            width: mini.width + 2 * grow
            height: mini.height + 2 * grow
            radius: 14 + grow
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, 0.25 * (1 - index / 7) * 0.45)
        }
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: 12
        color: "black"
        clip: true
        // Video cut to the rounded corners (clip alone cuts square); without a GPU the
        // square clip stays.
        layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software && mini.visible
        layer.effect: RoundedTexture { radius: 12 }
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
                horizontalAlignment: Text.AlignLeft
                anchors { fill: parent; leftMargin: 6; rightMargin: 6; bottomMargin: 4 }
                verticalAlignment: Text.AlignBottom
                text: mini.state ? mini.state.playingTitle : ""
                color: "white"
                font.family: Theme.bodyMedium.family
                font.pointSize: 10
                maximumLineCount: 1
                elide: Text.ElideRight
            }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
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

    // A 16 px close icon on a dark circle, 4 px inside the corner, in a 44 px tap area.
    AbstractButton {
        id: close
        objectName: "miniPlayerClose"
        anchors { top: parent.top; right: parent.right; topMargin: 4 - (44 - 22) / 2; rightMargin: 4 - (44 - 22) / 2 }
        width: 44
        height: 44
        Accessible.name: L10n.t.closeLabel
        contentItem: Item {}
        background: Item {}
        Rectangle {
            objectName: "miniPlayerCloseCircle"
            anchors.centerIn: parent
            width: 22
            height: 22
            radius: 11
            color: Qt.rgba(0, 0, 0, close.down ? 1 : 0.87)
            Icon { anchors.centerIn: parent; name: "close"; size: 16; color: "white" }
        }
        onClicked: mini.state.stopPlayback()
    }
}
