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
    readonly property bool controlsShown: screen !== null && screen.controlsVisible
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
    Item {
        id: controls
        objectName: "playerControls"
        anchors.fill: parent
        opacity: page.screen && page.screen.controlsVisible ? 1 : 0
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
                tipHidden: !page.controlsShown
                onClicked: page.screen.back()
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: topRow.width - back.width - chip.width - favorite.width - more.width - topRow.spacing * 4
                Text {
                    objectName: "playerPageTitle"
                    horizontalAlignment: Text.AlignLeft
                    width: parent.width
                    text: page.screen ? page.screen.title : ""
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
                    text: page.screen && page.screen.program.title ? page.screen.program.title : ""
                    font: Theme.bodySmall
                    color: Qt.rgba(1, 1, 1, 0.7)
                    elide: Text.ElideRight
                }
            }
            Rectangle {
                id: chip
                objectName: "sleepChip"
                anchors.verticalCenter: parent.verticalCenter
                visible: page.screen !== null && page.screen.sleepChip !== ""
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
                        text: page.screen ? page.screen.sleepChip : ""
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
                iconName: page.screen && page.screen.favorite ? "star" : "star_border"
                color: page.screen && page.screen.favorite ? "#ffc107" : "white"
                tip: L10n.t.favoriteAction
                // No tip over a button faded out with the controls.
                tipHidden: !page.controlsShown
                onClicked: page.screen.toggleFavorite()
            }
            IconButton {
                id: more
                objectName: "playerMore"
                anchors.verticalCenter: parent.verticalCenter
                iconName: "more_vert"
                color: "white"
                tip: L10n.t.moreOptions
                tipHidden: overflow.visible || !page.controlsShown
                onClicked: overflow.open()
                Menu {
                    id: overflow
                    objectName: "playerMenu"
                    y: more.height
                    x: more.width - width
                    width: 320
                    background: Rectangle { color: "#212121"; radius: 4 }
                    onClosed: Qt.callLater(page.refocus)
                    PlayerMenuItem {
                        objectName: "menuChannels"
                        shown: !page.vod
                        iconName: "list"
                        text: L10n.t.channelsInGroup
                        onTriggered: channelSheet.show()
                    }
                    PlayerMenuItem {
                        objectName: "menuRecord"
                        shown: !page.vod
                        iconName: "fiber_manual_record"
                        iconColor: page.screen && page.screen.recording ? "#f44336" : "white"
                        text: page.screen && page.screen.recording ? L10n.t.stopRecording : L10n.t.recordAction
                        onTriggered: page.screen.toggleRecording()
                    }
                    PlayerMenuItem {
                        objectName: "menuGuide"
                        shown: !page.vod
                        iconName: "schedule"
                        text: L10n.t.epgGuideMenu
                        onTriggered: page.screen.openGuide()
                    }
                    PlayerMenuItem {
                        objectName: "menuSleep"
                        iconName: "bedtime"
                                // The primary colour as it reads on a dark surface.
                        iconColor: page.screen && page.screen.sleepSet ? page.accentOnDark : "white"
                        text: L10n.t.sleepTimer
                        onTriggered: sleepSheet.open()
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
                visible: !page.vod && page.screen !== null && page.screen.program.title !== undefined
                Row {
                    width: parent.width
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width - durationText.width
                        text: page.screen && page.screen.program.title ? page.screen.program.title : ""
                        color: "white"
                        font: Theme.titleSmall
                        elide: Text.ElideRight
                    }
                    Text {
                        id: durationText
                        horizontalAlignment: Text.AlignLeft
                        text: page.screen && page.screen.program.duration ? page.screen.program.duration : ""
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font: Theme.bodySmall
                    }
                }
                ProgressBar {
                    width: parent.width
                    value: page.screen && page.screen.program.progress ? page.screen.program.progress : 0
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
                    visible: page.screen !== null && page.screen.program.nextTitle !== undefined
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
                        text: parent.visible ? page.screen.program.nextTitle : ""
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font: Theme.bodySmall
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        id: upNextTime
                        objectName: "upNextTime"
                        horizontalAlignment: Text.AlignLeft
                        text: parent.visible ? page.screen.program.nextStart : ""
                        color: Qt.rgba(1, 1, 1, 0.7)
                        font: Theme.bodySmall
                    }
                }
            }

            // The seek bar (on demand), hidden while the duration is unknown.
            Column {
                objectName: "playerSeekBar"
                width: parent.width
                visible: page.vod && page.inPlayer && Player.duration > 0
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
                        page.screen.hideControlsAfterDelay()
                    }
                }
                Item {
                    width: parent.width
                    height: 16
                    Text {
                        objectName: "playerPosition"
                        horizontalAlignment: Text.AlignLeft
                        text: page.screen ? page.screen.formatSeconds(seek.pressed ? seek.value * Player.duration : Player.position) : ""
                        color: "white"
                        font: Theme.bodySmall
                    }
                    Text {
                        objectName: "playerDuration"
                        horizontalAlignment: Text.AlignLeft
                        anchors.right: parent.right
                        text: page.screen ? page.screen.formatSeconds(Player.duration) : ""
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
                    tipHidden: !page.controlsShown
                    onClicked: castSheet.open()
                }
                IconButton {
                    objectName: "playerSubtitles"
                    visible: page.inPlayer && Player.subtitleTracks.length >= 1
                    iconName: "closed_caption"
                    color: "white"
                    tip: L10n.t.subtitles
                    // No tip over a button faded out with the controls.
                    tipHidden: !page.controlsShown
                    onClicked: subtitleSheet.show()
                }
                IconButton {
                    objectName: "playerAudio"
                    visible: page.inPlayer && Player.audioTracks.length >= 2
                    iconName: "audiotrack"
                    color: "white"
                    tip: L10n.t.audioTrack
                    // No tip over a button faded out with the controls.
                    tipHidden: !page.controlsShown
                    onClicked: audioSheet.show()
                }
                IconButton {
                    objectName: "playerMute"
                    iconName: Player.volume === 0 ? "volume_off" : "volume_up"
                    color: "white"
                    onClicked: Player.volume = Player.volume !== 0 ? 0 : 100
                }
                IconButton {
                    objectName: "playerFullscreen"
                    iconName: page.screen && page.screen.windowFullscreen ? "fullscreen_exit" : "fullscreen"
                    color: "white"
                    onClicked: page.screen.toggleFullscreen()
                }
            }
        }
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

    // Audio tracks, as listed when the sheet opened.
    BottomSheet {
        id: audioSheet
        objectName: "audioSheet"
        focus: true  // Escape closes the sheet, not the page
        overPicture: true
        onClosed: Qt.callLater(page.refocus)
        property var tracks: []
        property string selected
        function show() {
            tracks = Player.audioTracks
            selected = Player.audioTrack
            open()
        }
        PlayerSheetHeading { iconName: "audiotrack"; text: L10n.t.audioTrack }
        Repeater {
            model: audioSheet.tracks
            PlayerSheetRow {
                required property var modelData
                required property int index
                objectName: "audio_" + index
                width: audioSheet.width
                text: page.screen ? page.screen.trackName(modelData.lang || "", modelData.title || "", index + 1) : ""
                checked: String(modelData.id) === audioSheet.selected
                onClicked: {
                    Player.audioTrack = String(modelData.id)
                    audioSheet.close()
                }
            }
        }
        Item { width: 1; height: 8 }
    }

    // Subtitles: off, then the tracks listed when the sheet opened.
    BottomSheet {
        id: subtitleSheet
        objectName: "subtitleSheet"
        focus: true  // Escape closes the sheet, not the page
        overPicture: true
        onClosed: Qt.callLater(page.refocus)
        property var tracks: []
        property string selected
        function show() {
            tracks = Player.subtitleTracks
            selected = Player.subtitleTrack
            open()
        }
        PlayerSheetHeading { iconName: "closed_caption"; text: L10n.t.subtitles }
        PlayerSheetRow {
            objectName: "subtitle_off"
            width: subtitleSheet.width
            text: L10n.t.off
            checked: subtitleSheet.selected === "no"
            onClicked: {
                Player.subtitleTrack = "no"
                subtitleSheet.close()
            }
        }
        Repeater {
            model: subtitleSheet.tracks
            PlayerSheetRow {
                required property var modelData
                required property int index
                objectName: "subtitle_" + index
                width: subtitleSheet.width
                text: page.screen ? page.screen.trackName(modelData.lang || "", modelData.title || "", index + 1) : ""
                checked: String(modelData.id) === subtitleSheet.selected
                onClicked: {
                    Player.subtitleTrack = String(modelData.id)
                    subtitleSheet.close()
                }
            }
        }
        Item { width: 1; height: 8 }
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
