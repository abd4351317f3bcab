import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Player
import Oskelu.Ui

// The player page's controls over the picture: the top row with the overflow menu, the
// programme on air or the seek bar, and the bottom row. Faded, never removed, so their
// buttons stay where they are. The sheets they open belong to the page.
Item {
    id: controls
    objectName: "playerControls"
    // The page's state.
    property QtObject screen: null
    // The primary colour as it reads on the dark menu over the picture.
    property color accent
    readonly property bool shown: screen !== null && screen.controlsVisible
    readonly property bool vod: screen !== null && !screen.live
    // The player holds the page's item: its times and tracks are the page's.
    readonly property bool inPlayer: screen !== null && screen.itemInPlayer
    signal channelsAsked()
    signal sleepAsked()
    signal castAsked()
    // "audio" or "subtitle"
    signal tracksAsked(string kind)
    // The overflow menu closed: the keys may go back to the page.
    signal menuClosed()
    opacity: shown ? 1 : 0
    Behavior on opacity { NumberAnimation { duration: 300 } }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.7) }
            GradientStop { position: 0.25; color: "transparent" }
            GradientStop { position: 0.7; color: "transparent" }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
        }
    }

    Row {
        id: topRow
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 8 }
        height: 56
        spacing: 8
        IconButton {
            id: back
            objectName: "playerPageClose"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "arrow_back"
            color: "white"
            tip: L10n.t.back
            // No tip over a button faded out with the controls.
            tipHidden: !controls.shown
            onClicked: controls.screen.back()
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: topRow.width - back.width - chip.width - favorite.width - more.width - topRow.spacing * 4
            Text {
                objectName: "playerPageTitle"
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: controls.screen ? controls.screen.title : ""
                font.family: Theme.titleMedium.family
                font.pixelSize: Theme.titleMedium.pixelSize
                font.bold: true
                color: "white"
                elide: Text.ElideRight
            }
            Text {
                objectName: "playerProgramLine"
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                visible: text !== ""
                text: controls.screen && controls.screen.program.title ? controls.screen.program.title : ""
                font: Theme.bodySmall
                color: Qt.rgba(1, 1, 1, 0.7)
                elide: Text.ElideRight
            }
        }
        Rectangle {
            id: chip
            objectName: "sleepChip"
            anchors.verticalCenter: parent.verticalCenter
            visible: controls.screen !== null && controls.screen.sleepChip !== ""
            width: visible ? chipRow.implicitWidth + 16 : 0
            height: 28
            radius: 20
            color: Qt.rgba(0, 0, 0, 0.6)
            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 4
                Icon { name: "bedtime"; size: 14; color: "#80d8ff"; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "sleepChipText"
                    horizontalAlignment: Text.AlignLeft
                    text: controls.screen ? controls.screen.sleepChip : ""
                    color: "white"
                    font.pixelSize: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
        IconButton {
            id: favorite
            objectName: "playerFavorite"
            anchors.verticalCenter: parent.verticalCenter
            iconName: controls.screen && controls.screen.favorite ? "star" : "star_border"
            color: controls.screen && controls.screen.favorite ? "#ffc107" : "white"
            tip: L10n.t.favoriteAction
            // No tip over a button faded out with the controls.
            tipHidden: !controls.shown
            onClicked: controls.screen.toggleFavorite()
        }
        IconButton {
            id: more
            objectName: "playerMore"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "more_vert"
            color: "white"
            tip: L10n.t.moreOptions
            tipHidden: overflow.visible || !controls.shown
            onClicked: overflow.open()
            Menu {
                id: overflow
                objectName: "playerMenu"
                y: more.height
                x: more.width - width
                width: 320
                background: Rectangle { color: "#212121"; radius: 4 }
                onClosed: controls.menuClosed()
                PlayerMenuItem {
                    objectName: "menuChannels"
                    shown: !controls.vod
                    iconName: "list"
                    text: L10n.t.channelsInGroup
                    onTriggered: controls.channelsAsked()
                }
                PlayerMenuItem {
                    objectName: "menuRecord"
                    shown: !controls.vod
                    iconName: "fiber_manual_record"
                    iconColor: controls.screen && controls.screen.recording ? "#f44336" : "white"
                    text: controls.screen && controls.screen.recording ? L10n.t.stopRecording : L10n.t.recordAction
                    onTriggered: controls.screen.toggleRecording()
                }
                PlayerMenuItem {
                    objectName: "menuGuide"
                    shown: !controls.vod
                    iconName: "schedule"
                    text: L10n.t.epgGuideMenu
                    onTriggered: controls.screen.openGuide()
                }
                PlayerMenuItem {
                    objectName: "menuSleep"
                    iconName: "bedtime"
                    iconColor: controls.screen && controls.screen.sleepSet ? controls.accent : "white"
                    text: L10n.t.sleepTimer
                    onTriggered: controls.sleepAsked()
                }
            }
        }
    }

    Column {
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        spacing: 8

        // The programme on air (live).
        Column {
            objectName: "playerProgram"
            width: parent.width
            spacing: 6
            visible: !controls.vod && controls.screen !== null && controls.screen.program.title !== undefined
            Row {
                width: parent.width
                Text {
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width - durationText.width
                    text: controls.screen && controls.screen.program.title ? controls.screen.program.title : ""
                    color: "white"
                    font: Theme.titleSmall
                    elide: Text.ElideRight
                }
                Text {
                    id: durationText
                    horizontalAlignment: Text.AlignLeft
                    text: controls.screen && controls.screen.program.duration ? controls.screen.program.duration : ""
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: Theme.bodySmall
                }
            }
            ProgressBar {
                width: parent.width
                value: controls.screen && controls.screen.program.progress ? controls.screen.program.progress : 0
                background: Rectangle { implicitHeight: 3; color: Qt.rgba(1, 1, 1, 0.24); radius: 2 }
                contentItem: Item {
                    implicitHeight: 3
                    Rectangle {
                        width: parent.parent.visualPosition * parent.width
                        height: parent.height
                        radius: 2
                        color: Theme.primary
                    }
                }
            }
            // Label, title and time in this order in every language: three texts, so
            // that no script turns the row around.
            Row {
                objectName: "upNextRow"
                width: parent.width
                spacing: 8
                visible: controls.screen !== null && controls.screen.program.nextTitle !== undefined
                Text {
                    id: upNextLabel
                    objectName: "upNextLabel"
                    horizontalAlignment: Text.AlignLeft
                    text: L10n.t.upNext.trim()  // the row's spacing parts it from the title
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: Theme.bodySmall
                }
                Text {
                    objectName: "upNextTitle"
                    horizontalAlignment: Text.AlignLeft
                    width: Math.max(0, Math.min(implicitWidth, parent.width - upNextLabel.width - upNextTime.width - 2 * parent.spacing))
                    text: parent.visible ? controls.screen.program.nextTitle : ""
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: Theme.bodySmall
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Text {
                    id: upNextTime
                    objectName: "upNextTime"
                    horizontalAlignment: Text.AlignLeft
                    text: parent.visible ? controls.screen.program.nextStart : ""
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: Theme.bodySmall
                }
            }
        }

        // The seek bar (on demand), hidden while the duration is unknown.
        Column {
            objectName: "playerSeekBar"
            width: parent.width
            visible: controls.vod && controls.inPlayer && Player.duration > 0
            property real dragValue: -1
            Slider {
                id: seek
                objectName: "playerSeekSlider"
                width: parent.width
                from: 0
                to: 1
                value: pressed ? value : (Player.duration > 0 ? Math.min(1, Math.max(0, Player.position / Player.duration)) : 0)
                onPressedChanged: {
                    if (pressed) return
                    Player.seek(Math.round(value * Player.duration * 1000) / 1000)
                    controls.screen.hideControlsAfterDelay()
                }
            }
            Item {
                width: parent.width
                height: 16
                Text {
                    objectName: "playerPosition"
                    horizontalAlignment: Text.AlignLeft
                    text: controls.screen ? controls.screen.formatSeconds(seek.pressed ? seek.value * Player.duration : Player.position) : ""
                    color: "white"
                    font: Theme.bodySmall
                }
                Text {
                    objectName: "playerDuration"
                    horizontalAlignment: Text.AlignLeft
                    anchors.right: parent.right
                    text: controls.screen ? controls.screen.formatSeconds(Player.duration) : ""
                    color: "white"
                    font: Theme.bodySmall
                }
            }
        }

        Row {
            anchors.right: parent.right
            spacing: 4
            IconButton {
                objectName: "playerCast"
                iconName: "cast"
                color: "white"
                tip: L10n.t.castTo
                // No tip over a button faded out with the controls.
                tipHidden: !controls.shown
                onClicked: controls.castAsked()
            }
            IconButton {
                objectName: "playerSubtitles"
                visible: controls.inPlayer && Player.subtitleTracks.length >= 1
                iconName: "closed_caption"
                color: "white"
                tip: L10n.t.subtitles
                // No tip over a button faded out with the controls.
                tipHidden: !controls.shown
                onClicked: controls.tracksAsked("subtitle")
            }
            IconButton {
                objectName: "playerAudio"
                visible: controls.inPlayer && Player.audioTracks.length >= 2
                iconName: "audiotrack"
                color: "white"
                tip: L10n.t.audioTrack
                // No tip over a button faded out with the controls.
                tipHidden: !controls.shown
                onClicked: controls.tracksAsked("audio")
            }
            IconButton {
                objectName: "playerMute"
                iconName: Player.volume === 0 ? "volume_off" : "volume_up"
                color: "white"
                onClicked: Player.volume = Player.volume !== 0 ? 0 : 100
            }
            IconButton {
                objectName: "playerFullscreen"
                iconName: controls.screen && controls.screen.windowFullscreen ? "fullscreen_exit" : "fullscreen"
                color: "white"
                onClicked: controls.screen.toggleFullscreen()
            }
        }
    }
}
