import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The recordings section of the ten-foot home: what the recorder is doing, then the
// finished recordings. OK plays the highlighted one, Right deletes it after asking, Left
// or Back go back to the sidebar.
FocusScope {
    id: panel
    objectName: "tvRecordingsPanel"
    property QtObject services
    property color ink: "white"
    signal exit()
    readonly property QtObject state: panelState
    focus: true

    TvRecordingsPanelState {
        id: panelState
        services: panel.services
        onExitRequested: panel.exit()
    }
    Keys.onPressed: (e) => e.accepted = panelState.key(e.key, true, e.isAutoRepeat)
    Keys.onReleased: (e) => e.accepted = panelState.key(e.key, false, e.isAutoRepeat)

    Column {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 8
        TvText {
            text: L10n.t.recordings
            color: panel.ink
            font.pixelSize: 26
            font.weight: Font.Bold
        }
        TvText {
            text: L10n.t.recordingsHint
            color: TvLook.alpha(panel.ink, 0.55)
            font.pixelSize: 14
        }
        Row {
            visible: panelState.activeLine.length > 0
            width: parent.width
            spacing: 8
            Rectangle { width: 10; height: 10; radius: 5; color: "#FF5252"; anchors.verticalCenter: parent.verticalCenter }
            TvText {
                objectName: "tvRecordingsActive"
                width: parent.width - 18
                text: panelState.activeLine
                color: "#FF5252"
                elide: Text.ElideRight
                font.pixelSize: 15
            }
        }
        TvText {
            objectName: "tvRecordingsScheduled"
            visible: text.length > 0
            width: parent.width
            text: panelState.scheduledLine
            color: "#FFA726"
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 14
        }
        TvText {
            objectName: "tvRecordingsEmpty"
            visible: panelState.rows.length === 0
            width: parent.width
            topPadding: 16
            text: L10n.t.noRecordings
            color: TvLook.alpha(panel.ink, 0.6)
            wrapMode: Text.Wrap
            font.pixelSize: 16
        }
    }
    // The list's bounds for its rows; the list leaves room inside for the focused one.
    Item {
        anchors.top: header.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        ListView {
            id: list
            objectName: "tvRecordingsList"
            anchors.fill: parent
            // Room for the focused row, which grows and glows.
            readonly property real room: TvLook.focusRoom(panel.width, 4)
            anchors.leftMargin: room
            anchors.rightMargin: room
            topMargin: room
            bottomMargin: room
            interactive: false
            spacing: 6
            model: panelState.rows
            currentIndex: panelState.focusedRow
            highlightFollowsCurrentItem: false
            onCurrentIndexChanged: positionViewAtIndex(currentIndex, ListView.Contain)
            delegate: Item {
                readonly property bool lit: index === panelState.focusedRow && panel.activeFocus
                objectName: "tvRecording_" + index
                width: list.width
                height: 68
                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 4
                    radius: 12
                    scale: lit ? TvLook.focusScale : 1
                    color: lit ? TvLook.alpha(Theme.seedColor, Theme.dark ? 0.3 : 0.85) : TvLook.alpha(panel.ink, 0.05)
                    TvFocusFrame { anchors.fill: parent; radius: 12; focused: lit }
                    Column {
                        anchors.left: parent.left
                        anchors.leftMargin: 16
                        anchors.right: del.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        TvText {
                            width: parent.width
                            text: modelData.title
                            elide: Text.ElideRight
                            color: lit ? "white" : panel.ink
                            font.pixelSize: 17
                            font.weight: Font.DemiBold
                        }
                        TvText {
                            width: parent.width
                            text: modelData.subtitle
                            elide: Text.ElideRight
                            color: lit ? TvLook.alpha("white", 0.8) : TvLook.alpha(panel.ink, 0.55)
                            font.pixelSize: 13
                        }
                    }
                    Row {
                        id: del
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Rectangle {
                            width: 32
                            height: 32
                            radius: 8
                            color: lit ? TvLook.alpha("#FF5252", 0.25) : "transparent"
                            Icon { anchors.centerIn: parent; name: "delete"; size: 20; color: lit ? "#FF5252" : TvLook.alpha(panel.ink, 0.4) }
                        }
                        TvText { visible: lit; text: "\u2192"; color: "white"; anchors.verticalCenter: parent.verticalCenter }
                    }
                }
            }
        }
    }
}
