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
            // The row (and this item's names) can go before its bindings when the list is
            // torn down: every use is guarded.
            readonly property var row: parent ? parent.row : null
            readonly property int rowIndex: parent ? parent.rowIndex : -1
            readonly property string label: row ? row.label : ""
            readonly property bool hidden: row ? row.hidden : false
            Text {
                horizontalAlignment: Text.AlignLeft
                anchors.left: parent.left
                anchors.right: toggle.left
                anchors.verticalCenter: parent.verticalCenter
                text: content ? content.label : ""
                font.family: Theme.bodySmall.family
                font.pixelSize: 16
                font.strikeout: !!content && content.hidden
                color: content && content.hidden ? Theme.outline : Theme.onSurface
                elide: Text.ElideRight
            }
            Switch {
                id: toggle
                objectName: "groupSwitch_" + (content ? content.rowIndex : -1)
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                checked: !(content && content.hidden)
                onToggled: if (content && content.row) page.state.toggleHidden(content.row.key)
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
