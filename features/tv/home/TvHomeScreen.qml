import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The TV home screen until its full design lands: the active playlist's channels in the
// ten-foot layout (OK plays one), or the way to the playlist manager while no playlist
// is stored.
FocusScope {
    id: home
    objectName: "tvHomeScreen"
    property QtObject navigator
    property var routeProps: ({})
    property int routeKey
    property QtObject state
    readonly property bool tv: state ? state.tv : false

    Rectangle {
        anchors.fill: parent
        color: Theme.dark ? TvLook.pageColor : Theme.scaffoldBackground
        Behavior on color { ColorAnimation { duration: 200 } }
    }

    // The playlists panel: one button to the manager.
    Column {
        id: playlistsPanel
        objectName: "tvPlaylistsPanel"
        visible: home.state !== null && !home.state.hasPlaylists
        anchors.centerIn: parent
        spacing: 18
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "playlist_play"
            size: 72
            color: Theme.dark ? TvLook.alpha("white", 0.3) : TvLook.alpha(Theme.onSurface, 0.3)
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.managePlaylists
            color: Theme.dark ? "white" : Theme.onSurface
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        TvButton {
            objectName: "tvOpenManager"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.openManager
            autofocus: playlistsPanel.visible
            enabled: playlistsPanel.visible
            onActivated: home.state.openPlaylists()
        }
    }

    ListView {
        id: list
        objectName: "channelList"
        visible: home.state !== null && home.state.hasPlaylists
        focus: visible
        anchors.fill: parent
        anchors.topMargin: 24
        anchors.bottomMargin: 24
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        topMargin: 24
        bottomMargin: 24
        spacing: 10
        clip: true
        keyNavigationWraps: false
        highlightMoveDuration: 150
        model: home.state ? home.state.channels : null
        // A list that filled after it was made starts on its first row.
        onCountChanged: if (count > 0 && currentIndex < 0) currentIndex = 0
        delegate: Item {
            id: row
            required property int index
            required property string title
            required property bool adult
            required property bool playing
            readonly property bool focused: ListView.isCurrentItem && list.activeFocus
            objectName: "channelRow_" + index
            width: ListView.view.width
            height: 56
            z: focused ? 1 : 0
            // Inset, so that the enlarged focused row and its glow stay inside the list.
            Item {
                id: card
                anchors.fill: parent
                anchors.leftMargin: 24
                anchors.rightMargin: 24
                scale: row.focused ? TvLook.focusScale : 1
                Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: row.focused ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.32 : 0.9)
                                       : Theme.dark ? TvLook.alpha("white", 0.04) : TvLook.alpha(Theme.onSurface, 0.05)
                }
                TvFocusFrame {
                    anchors.fill: parent
                    radius: 12
                    focused: row.focused
                }
                Icon {
                    objectName: "playingMark_" + row.index
                    visible: row.playing
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "play_arrow"
                    color: row.focused || Theme.dark ? "white" : Theme.seedColor
                }
                TvText {
                    anchors.left: parent.left
                    anchors.leftMargin: 52
                    anchors.right: lock.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    color: Theme.dark || row.focused ? "white" : Theme.onSurface
                    font.pixelSize: 20
                    elide: Text.ElideRight
                }
                Icon {
                    id: lock
                    visible: row.adult
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock"
                    width: visible ? 24 : 0
                    color: TvLook.alertColor
                }
            }
            TapHandler {
                onTapped: {
                    list.currentIndex = row.index
                    home.state.play(row.index)
                }
            }
        }
        Keys.onPressed: (e) => {
            e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat && currentIndex >= 0
            if (e.accepted) home.state.play(currentIndex)
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: home.state ? home.state.loading && list.count === 0 && home.state.hasPlaylists : false
        visible: running
    }

    // Shown once after start-up recreated a box whose key was lost.
    Rectangle {
        id: dataLoss
        objectName: "dataLossWarning"
        readonly property var boxes: home.state ? home.state.dataLossBoxes : []
        visible: boxes.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(parent.width - 32, 560)
        height: warning.implicitHeight + 32
        radius: 12
        color: Theme.errorContainer
        onVisibleChanged: if (visible) dismissLoss.forceActiveFocus()
        Column {
            id: warning
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8
            TvText {
                width: parent.width
                text: L10n.t.dataLossWarningTitle
                font.bold: true
                color: Theme.onErrorContainer
            }
            TvText {
                objectName: "dataLossText"
                width: parent.width
                wrapMode: Text.Wrap
                text: dataLoss.boxes.indexOf("playlists") >= 0 ? L10n.t.dataLossWarningPlaylists
                                                              : L10n.t.dataLossWarningChannelsOnly
                color: Theme.onErrorContainer
            }
            TvButton {
                id: dismissLoss
                autofocus: false
                text: L10n.t.closeLabel
                onActivated: {
                    home.state.dismissDataLoss()
                    home.forceActiveFocus()
                }
            }
        }
    }

    // A programme reminder that has just fired waits in a dialog until closed.
    Rectangle {
        id: reminderBox
        objectName: "reminderMessage"
        readonly property QtObject reminder: home.state ? home.state.reminder : null
        visible: reminder ? reminder.shown : false
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 720)
        height: reminderContent.implicitHeight + 48
        radius: 20
        color: TvLook.dialogColor
        onVisibleChanged: if (visible) watchButton.forceActiveFocus()
        Column {
            id: reminderContent
            anchors.fill: parent
            anchors.margins: 24
            spacing: 12
            TvText {
                text: L10n.t.programStarting
                font.bold: true
                font.pixelSize: 20
                color: "white"
            }
            TvText {
                objectName: "reminderText"
                width: parent.width
                wrapMode: Text.Wrap
                text: reminderBox.reminder ? reminderBox.reminder.title + "\n" + reminderBox.reminder.channelName : ""
                color: TvLook.alpha("white", 0.8)
                font.pixelSize: 16
            }
            Row {
                spacing: 12
                TvButton {
                    autofocus: false
                    text: L10n.t.closeLabel
                    onActivated: {
                        reminderBox.reminder.dismiss()
                        home.forceActiveFocus()
                    }
                }
                TvButton {
                    id: watchButton
                    autofocus: false
                    text: L10n.t.watch
                    onActivated: {
                        reminderBox.reminder.watch()
                        home.forceActiveFocus()
                    }
                }
            }
        }
    }
}
