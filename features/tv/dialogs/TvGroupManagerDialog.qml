import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The active playlist's groups: OK hides or shows the focused one, Left and Right move it
// (saved at once), Up and Down move the focus; the focused row stays centred.
TvDialog {
    id: dialog
    objectName: "tvGroupManagerDialog"
    width: 560
    background: Rectangle { radius: 20; color: "#141824" }

    TvGroupManagerDialogState {
        id: groups
        services: dialog.services
        onFinished: (answer) => dialog.finish(answer)
    }
    onOpened: catcher.forceActiveFocus()

    contentItem: TvKeyCatcher {
        id: catcher
        focus: true
        handler: groups
        implicitWidth: column.implicitWidth
        implicitHeight: column.implicitHeight
        Column {
            id: column
            width: parent.width
            spacing: 10
            TvListDialogTitle { width: parent.width; text: L10n.t.manageGroups; hint: L10n.t.groupsManageHint }
            TvText {
                visible: groups.count === 0
                width: parent.width
                horizontalAlignment: Text.AlignLeft
                wrapMode: Text.Wrap
                text: L10n.t.noGroupsInPlaylist
                color: TvLook.alpha("white", 0.54)
            }
            // The focused row stays centred, from the moment the dialog opens.
            TvRowList {
                id: list
                objectName: "tvGroupList"
                visible: groups.count > 0
                // Reaches into the dialog's padding: room around the rows for the focused
                // one's look, which the list's clip would cut.
                readonly property real room: TvLook.focusRoom(parent.width)
                x: -room
                width: parent.width + 2 * room
                topMargin: room
                bottomMargin: room
                height: Math.min(contentHeight, 52 * 7) + 2 * room
                clip: true
                model: groups.rows
                cursor: groups.focusedIndex
                delegate: TvListDialogRow {
                    required property string key
                    required property string label
                    required property bool hidden
                    required property int index
                    objectName: "tvGroup_" + index
                    width: list.width
                    sideInset: list.room
                    scaleFocused: 1
                    focused: index === groups.focusedIndex
                    fill: focused ? TvLook.alpha(Theme.seedColor, 0.28) : "transparent"
                    icon: hidden ? "visibility_off" : "visibility"
                    iconColor: hidden ? TvLook.alpha("white", 0.3) : focused ? Theme.seedColor : TvLook.alpha("white", 0.54)
                    text: label
                    struck: hidden
                    textColor: hidden ? TvLook.alpha("white", 0.38) : "white"
                    trailingIcon: focused ? "swap_horiz" : ""
                }
            }
        }
    }
}
