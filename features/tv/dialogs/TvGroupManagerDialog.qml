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
        onChanged: {
            scroll.to = Math.max(-list.topMargin, Math.min(focusedIndex * 52 - list.height / 2 + 26,
                                                        list.contentHeight + list.bottomMargin - list.height))
            scroll.restart()
        }
    }
    NumberAnimation { id: scroll; target: list; property: "contentY"; duration: 150; easing.type: Easing.OutCubic }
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
            ListView {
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
                interactive: false
                model: groups.rows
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
