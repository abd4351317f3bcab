import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The playlists, the active one marked; answers the chosen playlist's id, or nothing on
// Back.
TvDialog {
    id: dialog
    objectName: "tvPlaylistSwitchDialog"
    width: 480
    background: Rectangle { radius: 20; color: "#141824" }

    TvPlaylistSwitchState {
        id: lists
        playlists: dialog.props.playlists || []
        activeId: dialog.props.activeId || ""
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: lists
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 10
            TvListDialogTitle { width: parent.width; text: L10n.t.playlists }
            // The focused row stays centred.
            TvRowList {
                id: list
                // Reaches into the dialog's padding: room around the rows for the focused
                // one's look, which the list's clip would cut.
                readonly property real room: TvLook.focusRoom(parent.width)
                x: -room
                width: parent.width + 2 * room
                topMargin: room
                bottomMargin: room
                height: Math.min(contentHeight, 56 * 6) + 2 * room
                clip: true
                model: lists.playlists
                cursor: lists.focusedIndex
                rowHeight: 56
                delegate: TvListDialogRow {
                    required property var modelData
                    required property int index
                    readonly property bool active: modelData.id === lists.activeId
                    objectName: "tvPlaylistSwitch_" + index
                    width: list.width
                    sideInset: list.room
                    height: 56
                    scaleFocused: 1
                    focused: index === lists.focusedIndex
                    fill: focused ? TvLook.alpha(Theme.seedColor, 0.28) : "transparent"
                    icon: active ? "radio_button_checked" : "radio_button_unchecked"
                    iconColor: active ? Theme.seedColor : TvLook.alpha("white", 0.38)
                    text: modelData.name
                    textColor: "white"
                    onTapped: lists.choose(index)
                }
            }
        }
    }
}
