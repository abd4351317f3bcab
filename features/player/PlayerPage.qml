import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Player
import Oskelu.Ui

// The full player page over the shared video: fading controls, gestures, the overflow
// menu and its sheets. Its state decides; the view draws and forwards input.
Rectangle {
    id: page
    objectName: "playerPage"
    property QtObject navigator
    property var routeProps
    property int routeKey
    // The home's state: it makes this page's state.
    property QtObject home
    property var pages: ({})
    property QtObject screen: null
    readonly property bool vod: screen !== null && !screen.live
    readonly property bool videoPlaying: Player.state === Player.Playing
    // What the player shows is this page's: until then nothing of it is drawn.
    readonly property bool inPlayer: screen !== null && screen.itemInPlayer
    // The player shows a picture and plays or pauses; the state tells whose it is.
    readonly property bool pictureOut: Player && Player.pictureShown
                                       && (Player.state === Player.Playing || Player.state === Player.Paused)
    // The primary colour as it reads on the dark menu and sheets over the picture.
    readonly property color accentOnDark: Theme.dark ? Theme.primary : Theme.inversePrimary
    color: "black"
    focus: true

    Component.onCompleted: {
        if (!home) return
        screen = home.newPlayerScreen(page, routeKey, routeProps || ({}))
        screen.guideAvailable = "channelGuide" in pages
        screen.window = Qt.binding(() => page.Window.window)
        screen.setVideoPlaying(videoPlaying)
        screen.setPictureOut(pictureOut)
        Qt.callLater(screen.start)  // after the first frame
    }
    onVideoPlayingChanged: if (screen) screen.setVideoPlaying(videoPlaying)
    onPictureOutChanged: if (screen) screen.setPictureOut(pictureOut)

    // The keys come back to the page when its menu or a sheet closes, unless another
    // sheet opened from the menu holds them.
    function refocus() {
        for (const sheet of [channelSheet, sleepSheet, audioSheet, subtitleSheet, castSheet])
            if (sheet.visible) return
        page.forceActiveFocus()
    }

    Keys.onPressed: (event) => {
        if (!screen) return
        if (screen.key(event.key)) {
            event.accepted = true
        } else if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            screen.back()
            event.accepted = true
        } else if (event.key === Qt.Key_Space) {
            screen.togglePlayPause(page.videoPlaying)
            event.accepted = true
        }
    }

    // 1. The video, dimmed by the brightness gesture (a desktop has no screen control).
    VideoSurfaceHost {
        objectName: "playerPageSurface"
        anchors.fill: parent
        player: Player
    }
    Rectangle {
        objectName: "playerPageCover"
        anchors.fill: parent
        color: "black"
        opacity: !page.screen || !page.screen.ownPicture ? 1
                 : page.screen.brightness < 0.5 ? (0.5 - page.screen.brightness) * 1.6 : 0
    }

    // Taps, double taps and pans over the whole page.
    MouseArea {
        id: gestures
        objectName: "playerGestures"
        anchors.fill: parent
        property point pressAt
        property bool moved: false
        property var samples: []
        property real tapX: 0
        Timer {
            id: tapTimer
            interval: 250
            onTriggered: if (page.screen) page.screen.toggleControls()
        }
        onPressed: (mouse) => {
            pressAt = Qt.point(mouse.x, mouse.y)
            moved = false
            samples = [{ x: mouse.x, t: Date.now() }]
            page.screen.panStart(mouse.x, mouse.y, Player.volume)
        }
        onPositionChanged: (mouse) => {
            if (Math.hypot(mouse.x - pressAt.x, mouse.y - pressAt.y) >= 12) moved = true
            const now = Date.now()
            samples.push({ x: mouse.x, t: now })
            while (samples.length > 2 && now - samples[0].t > 100) samples.shift()
            page.screen.panUpdate(mouse.x, mouse.y, width, height)
        }
        onReleased: (mouse) => {
            let vx = 0
            const now = Date.now()
            const first = samples.length > 0 ? samples[0] : null
            // A fling only counts when the pointer was still moving at release.
            if (first && now - first.t > 0 && now - samples[samples.length - 1].t < 80)
                vx = (mouse.x - first.x) * 1000 / (now - first.t)
            page.screen.panEnd(vx)
            if (moved) return
            if (tapTimer.running) {
                tapTimer.stop()
                page.screen.doubleTap(mouse.x, width)
            } else {
                tapTimer.start()
            }
        }
    }

    // 2. The controls: faded, never removed, so their buttons stay where they are.
    PlayerControls {
        id: controls
        anchors.fill: parent
        screen: page.screen
        accent: page.accentOnDark
        onChannelsAsked: channelSheet.show()
        onSleepAsked: sleepSheet.open()
        onCastAsked: castSheet.open()
        onTracksAsked: (kind) => (kind === "audio" ? audioSheet : subtitleSheet).show()
        onMenuClosed: Qt.callLater(page.refocus)
    }

    // 3. Zap buttons (live), with the controls but not faded.
    Column {
        objectName: "playerZap"
        anchors { right: parent.right; rightMargin: 4; verticalCenter: parent.verticalCenter }
        spacing: 12
        visible: page.screen !== null && page.screen.live && page.screen.controlsVisible
        Repeater {
            model: [{ name: "zapUp", icon: "keyboard_arrow_up", delta: -1 },
                    { name: "zapDown", icon: "keyboard_arrow_down", delta: 1 }]
            IconButton {
                required property var modelData
                objectName: modelData.name
                iconName: modelData.icon
                iconSize: 32
                implicitWidth: 48
                implicitHeight: 48
                color: "white"
                background: Rectangle { radius: 24; color: Qt.rgba(0, 0, 0, 0.45) }
                onClicked: page.screen.zapDelta(modelData.delta)
            }
        }
    }

    // 4. Play and pause in the middle (on demand).
    IconButton {
        objectName: "playerPlayPause"
        anchors.centerIn: parent
        visible: page.vod
        enabled: page.screen !== null && page.screen.controlsVisible
        opacity: controls.opacity
        iconName: page.videoPlaying || Player.state === Player.Loading ? "pause" : "play_arrow"
        iconSize: 64
        implicitWidth: 88
        implicitHeight: 88
        color: "white"
        onClicked: page.screen.togglePlayPause(page.videoPlaying)
    }

    // 5. Buffering.
    BusyIndicator {
        anchors.centerIn: parent
        running: page.inPlayer && Player.buffering
        visible: running
    }

    // 6, 7. Brightness and volume while a vertical pan runs.
    PlayerGestureIndicator {
        objectName: "brightnessIndicator"
        anchors { left: parent.left; leftMargin: 24; verticalCenter: parent.verticalCenter }
        visible: page.screen !== null && page.screen.showBrightness
        iconName: "brightness_medium"
        fill: page.screen ? page.screen.indicatorBrightness : 0
        label: page.screen ? Math.round(page.screen.indicatorBrightness * 100) + "%" : ""
    }
    PlayerGestureIndicator {
        objectName: "volumeIndicator"
        anchors { right: parent.right; rightMargin: 24; verticalCenter: parent.verticalCenter }
        visible: page.screen !== null && page.screen.showVolume
        iconName: page.screen && page.screen.indicatorVolume > 0 ? "volume_up" : "volume_off"
        fill: page.screen ? page.screen.indicatorVolume / 100 : 0
        label: page.screen ? Math.round(page.screen.indicatorVolume) + "%" : ""
    }

    // 8. Where a horizontal pan will seek to (on demand).
    Rectangle {
        objectName: "scrubBadge"
        anchors.centerIn: parent
        visible: page.screen !== null && page.screen.scrubbing
        width: scrubRow.implicitWidth + 32
        height: 48
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.7)
        Row {
            id: scrubRow
            anchors.centerIn: parent
            spacing: 8
            Icon { name: page.screen && page.screen.scrubForward ? "fast_forward" : "fast_rewind"; color: "white"
                   anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "scrubText"
                horizontalAlignment: Text.AlignLeft
                text: page.screen ? page.screen.scrubText : ""
                color: "white"
                font.bold: true
                font.pixelSize: 18
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    // 9. The ±10 s badge of a double tap.
    Rectangle {
        id: seekBadge
        objectName: "seekBadge"
        // Qualified: the back button's id would shadow a bare name.
        readonly property bool rewinding: page.screen !== null && page.screen.seekBadge.startsWith("-")
        visible: page.screen !== null && page.screen.seekBadge !== ""
        width: 72
        height: 72
        radius: 36
        color: Qt.rgba(0, 0, 0, 0.6)
        anchors.verticalCenter: parent.verticalCenter
        x: seekBadge.rewinding ? 32 : parent.width - width - 32
        Icon { anchors.centerIn: parent; name: seekBadge.rewinding ? "replay_10" : "forward_10"; size: 36; color: "white" }
    }

    Text {
        objectName: "playerPageError"
        anchors.centerIn: parent
        width: parent.width - 64
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: page.inPlayer && Player.error !== Player.NoError
        text: visible ? L10n.t.playbackFailed : ""
        color: "white"
        font: Theme.bodyLarge
    }

    // The channels of this channel's group.
    BottomSheet {
        id: channelSheet
        objectName: "channelSheet"
        focus: true  // Escape closes the sheet, not the page
        overPicture: true
        property QtObject rows: null
        function show() {
            if (rows) rows.destroy()
            rows = page.screen.openChannelSheet(channelSheet)
            if (rows) open()
        }
        onClosed: {
            if (rows) { rows.destroy(); rows = null }
            Qt.callLater(page.refocus)
        }
        ListView {
            id: channelList
            objectName: "channelSheetList"
            width: channelSheet.width
            height: Math.min(count * 56, page.height * 0.6 - 24)
            clip: true
            model: channelSheet.rows
            onModelChanged: if (model) Qt.callLater(() => channelList.contentY = page.screen.channelSheetOffset(model))
            delegate: ItemDelegate {
                required property int index
                required property string channelId
                required property string title
                required property string program
                required property bool current
                objectName: "sheetChannel_" + index
                width: channelList.width
                height: 56
                background: Rectangle {
                    color: current ? Qt.rgba(page.accentOnDark.r, page.accentOnDark.g, page.accentOnDark.b, 0.16) : "transparent"
                }
                onClicked: {
                    // Taken first: closing the sheet drops its rows, this one included.
                    const id = channelId
                    const screen = page.screen
                    channelSheet.close()
                    screen.playChannel(id)
                }
                contentItem: Row {
                    spacing: 16
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: current ? "play_arrow" : "tv"
                        color: current ? page.accentOnDark : Qt.rgba(1, 1, 1, 0.6)
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: channelList.width - 80
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            width: parent.width
                            text: title
                            color: "white"
                            font.family: Theme.bodyLarge.family
                            font.pixelSize: Theme.bodyLarge.pixelSize
                            font.weight: current ? Font.DemiBold : Font.Normal
                            elide: Text.ElideRight
                        }
                        Text {
                            horizontalAlignment: Text.AlignLeft
                            width: parent.width
                            visible: program !== ""
                            text: program
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font: Theme.bodySmall
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }

    // The sleep timer: off, 15 ... 120 minutes.
    BottomSheet {
        id: sleepSheet
        objectName: "sleepSheet"
        focus: true  // Escape closes the sheet, not the page
        overPicture: true
        onClosed: Qt.callLater(page.refocus)
        // Read as it opens, like the timer's minutes.
        property string heading
        onAboutToShow: heading = page.screen.sleepHeading
        PlayerSheetHeading { iconName: "bedtime"; text: sleepSheet.heading }
        Repeater {
            model: [0, 15, 30, 60, 90, 120]
            PlayerSheetRow {
                required property int modelData
                objectName: "sleep_" + modelData
                width: sleepSheet.width
                iconName: modelData === 0 ? "close" : "bedtime"
                text: modelData === 0 ? L10n.t.off : L10n.t.minutesCount(modelData)
                selected: page.screen !== null && page.screen.sleepMinutes === modelData
                onClicked: {
                    page.screen.setSleepTimer(modelData)
                    sleepSheet.close()
                }
            }
        }
    }

    // Audio tracks, and subtitles with an off row, as listed when the sheet opened.
    PlayerTrackSheet {
        id: audioSheet
        objectName: "audioSheet"
        kind: "audio"
        player: Player
        screen: page.screen
        onClosed: Qt.callLater(page.refocus)
    }
    PlayerTrackSheet {
        id: subtitleSheet
        objectName: "subtitleSheet"
        kind: "subtitle"
        player: Player
        screen: page.screen
        onClosed: Qt.callLater(page.refocus)
    }

    // The receivers to cast to; a new search each time it opens.
    BottomSheet {
        id: castSheet
        objectName: "castSheet"
        focus: true  // Escape closes the sheet, not the page
        overPicture: true
        property QtObject devices: null
        onAboutToShow: devices = page.screen.newCastSheet(castSheet)
        onClosed: {
            if (devices) { devices.destroy(); devices = null }
            Qt.callLater(page.refocus)
        }
        Connections {
            target: castSheet.devices
            function onStarted() { castSheet.close() }
        }
        CastDeviceList { width: castSheet.width; state: castSheet.devices }
    }
}
