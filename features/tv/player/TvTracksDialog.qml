import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The audio and subtitle picker of the ten-foot player (props: tracks). Up and Down walk
// the rows, OK answers the chosen track (-1: subtitles off), Back or Left close without
// a choice.
TvDialog {
    id: dialog
    objectName: "tvTracksDialog"
    width: 380
    padding: 20
    topPadding: 20
    background: Rectangle {
        radius: 14
        color: TvLook.dialogColor
        border.width: 1
        border.color: TvLook.alpha("white", 0.08)
    }
    onOpened: root.forceActiveFocus()

    TvTracksDialogState {
        id: tracks
        objectName: "tvTracksState"
        services: dialog.services
        tracks: dialog.props.tracks || []
        onChosen: (answer) => dialog.finish(answer)
        onClosed: dialog.finish(undefined)
    }

    contentItem: FocusScope {
        id: root
        focus: true
        implicitWidth: 340
        implicitHeight: Math.min(400, column.implicitHeight)
        Keys.onPressed: (e) => e.accepted = tracks.key(e.key, true, e.isAutoRepeat)
        Keys.onReleased: (e) => e.accepted = tracks.key(e.key, false, e.isAutoRepeat)

        Flickable {
            id: flick
            anchors.fill: parent
            contentHeight: column.implicitHeight
            clip: true
            interactive: false
            Column {
                id: column
                width: parent.width
                spacing: 4
                TvText {
                    text: L10n.t.audioAndSubtitlesTitle
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    bottomPadding: 8
                }
                TvText {
                    visible: tracks.itemCount === 0
                    width: parent.width
                    text: L10n.t.noTracksAvailable
                    wrapMode: Text.Wrap
                    color: TvLook.alpha("white", 0.7)
                }
                Repeater {
                    model: tracks.rows
                    Item {
                        id: row
                        readonly property bool header: modelData.kind === "header"
                        readonly property bool lit: !header && modelData.index === tracks.focusedIndex
                        objectName: header ? "" : "tvTrackRow_" + modelData.index
                        width: column.width
                        height: header ? 30 : 44
                        onLitChanged: if (lit) Qt.callLater(dialog.reveal, row)
                        TvText {
                            visible: row.header
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 4
                            text: modelData.text
                            font.pixelSize: 12
                            font.weight: Font.Bold
                            font.letterSpacing: 1
                            color: TvLook.alpha("white", 0.5)
                        }
                        Rectangle {
                            visible: !row.header
                            anchors.fill: parent
                            radius: 10
                            color: row.lit ? TvLook.alpha(Theme.seedColor, 0.32) : "transparent"
                            border.width: row.lit ? 2 : 0
                            border.color: Theme.seedColor
                            Row {
                                anchors.left: parent.left
                                anchors.leftMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 10
                                Icon {
                                    name: "check"
                                    size: 20
                                    color: Theme.seedColor
                                    opacity: modelData.marked ? 1 : 0
                                }
                                TvText {
                                    text: modelData.text || ""
                                    font.pixelSize: 16
                                    font.weight: modelData.marked ? Font.DemiBold : Font.Normal
                                    color: row.lit || modelData.marked ? "white" : TvLook.alpha("white", 0.7)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    // Keeps the highlighted row in view when the rows do not fit.
    function reveal(item) {
        const y = item.mapToItem(column, 0, 0).y
        if (y < flick.contentY) flick.contentY = y
        else if (y + item.height > flick.contentY + flick.height) flick.contentY = y + item.height - flick.height
    }
}
