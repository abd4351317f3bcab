import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The active playlist's groups: drag to reorder, the switch hides or shows a group.
PageScaffold {
    id: page
    objectName: "groupManagerScreen"
    property QtObject state
    title: state && state.hasPlaylist ? L10n.t.groupsManageTitle : L10n.t.groups

    Text {
        objectName: "groupsNotice"
        anchors.centerIn: parent
        width: parent.width - 48
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: page.state !== null && (!page.state.hasPlaylist || page.state.rows.count === 0)
        text: page.state && !page.state.hasPlaylist ? L10n.t.noActivePlaylist : L10n.t.noGroupsInPlaylist
        font: Theme.bodyLarge
        color: Theme.onSurfaceVariant
    }
    ReorderList {
        objectName: "groupList"
        anchors.fill: parent
        visible: page.state !== null && page.state.rows.count > 0
        model: page.state ? page.state.rows : null
        rowName: "group"
        onMoveRequested: function(from, to) { page.state.move(from, to) }
        rowContent: Item {
            id: content
            readonly property var row: parent.row
            readonly property int rowIndex: parent.rowIndex
            Text {
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.verticalCenter: parent.verticalCenter
                text: content.row.label
                font.family: Theme.bodySmall.family
                font.pixelSize: 16
                font.strikeout: content.row.hidden
                color: content.row.hidden ? Theme.outline : Theme.onSurface
                elide: Text.ElideRight
            }
            Switch {
                id: toggle
                objectName: "groupSwitch_" + content.rowIndex
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: !content.row.hidden
                onToggled: page.state.toggleHidden(content.row.key)
                indicator: Rectangle {
                    x: toggle.width - width - toggle.rightPadding
                    y: (toggle.height - height) / 2
                    implicitWidth: 44
                    implicitHeight: 24
                    radius: 12
                    color: toggle.checked ? Theme.switchSelectedTrack : Theme.surfaceContainerHighest
                    border.color: toggle.checked ? Theme.switchSelectedTrack : Theme.outline
                    Rectangle {
                        x: toggle.checked ? parent.width - width - 4 : 4
                        y: 4
                        width: 16
                        height: 16
                        radius: 8
                        color: toggle.checked ? Theme.switchSelectedThumb : Theme.outline
                    }
                }
            }
        }
    }
}
