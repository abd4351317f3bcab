import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The top of the player for a few seconds after a key: the channel (or the one a zap is
// switching to), its favourite star and group, and what the remote's keys do here.
Item {
    id: info
    objectName: "tvPlayerInfo"
    property QtObject player
    height: 180

    // Dark all the way down the texts, then fading: the group line, lowest, stays readable
    // over a white picture.
    Rectangle {
        objectName: "tvPlayerInfoShade"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.87) }
            GradientStop { position: info.textsEnd / info.height; color: Qt.rgba(0, 0, 0, 0.87) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    readonly property real textsEnd: Math.min(height - 20, texts.y + texts.height + 6)
    Column {
        id: texts
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.leftMargin: 48
        anchors.topMargin: 32
        anchors.right: hints.left
        anchors.rightMargin: 24
        spacing: 6
        Rectangle {
            visible: info.player && info.player.pending
            width: switching.implicitWidth + 16
            height: 22
            radius: 6
            color: "#FF9800"
            TvText { id: switching; anchors.centerIn: parent; text: L10n.t.switchingLabel; font.pixelSize: 12; font.weight: Font.Bold }
        }
        Row {
            spacing: 12
            width: parent.width
            TvText {
                objectName: "tvFullPlayerTitle"
                text: info.player ? info.player.title : ""
                color: info.player && info.player.pending ? TvLook.alpha("white", 0.7) : "white"
                font.pixelSize: 30
                font.weight: Font.Bold
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width - 44)
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: info.player && info.player.favorite ? "star" : "star_border"
                color: info.player && info.player.favorite ? "#FFC107" : TvLook.alpha("white", 0.38)
                size: 28
            }
        }
        TvText {
            objectName: "tvPlayerGroup"
            visible: text.length > 0
            text: info.player ? info.player.group : ""
            color: TvLook.alpha("white", 0.6)
            font.pixelSize: 16
        }
    }
    // The hints sit on a backdrop of their own: the gradient alone fades out behind
    // them, and bright video would swallow them.
    Rectangle {
        objectName: "tvPlayerHintsBackdrop"
        anchors.fill: hints
        anchors.margins: -10
        radius: 10
        color: Qt.rgba(0, 0, 0, 0.72)
    }
    Column {
        id: hints
        objectName: "tvPlayerHints"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.rightMargin: 48
        anchors.topMargin: 56  // below the status chips
        spacing: 2
        Repeater {
            model: {
                const t = L10n.t
                if (info.player && !info.player.live)
                    return [["play_arrow", t.hintOkPause], ["fast_forward", t.hintLeftRight10s],
                            ["view_agenda", t.hintHoldOkOrDownActions], ["fullscreen_exit", t.hintBackExit]]
                return [["list", t.hintOkSeeChannels], ["star_border", t.hintHoldOkFavorite],
                        ["swap_vert", t.hintUpDownSwitchChannel], ["dialpad", t.hintDigitsGoToChannel],
                        ["view_agenda", t.hintLeftRightActionBar], ["fullscreen_exit", t.hintBackMiniPlayer]]
            }
            Row {
                spacing: 6
                anchors.right: parent.right
                Icon { name: modelData[0]; size: 16; color: TvLook.alpha("white", 0.75) }
                TvText { text: modelData[1]; font.pixelSize: 13; color: TvLook.alpha("white", 0.75) }
            }
        }
    }
}
