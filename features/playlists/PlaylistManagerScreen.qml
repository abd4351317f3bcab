import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The stored playlists: edit on click, delete after asking, add while fewer than five.
PageScaffold {
    id: page
    objectName: "playlistManager"
    property QtObject state
    title: L10n.t.manageLists

    EmptyState {
        anchors.centerIn: parent
        visible: page.state && page.state.playlists.count === 0
        icon: "playlist_add"
        title: L10n.t.noListAdded
        hint: L10n.t.upToFiveLists
    }
    ListView {
        id: list
        objectName: "playlistList"
        anchors.fill: parent
        anchors.bottomMargin: 88
        model: page.state ? page.state.playlists : null
        clip: true
        delegate: ItemDelegate {
            required property int index
            required property string playlistId
            required property string name
            required property string type
            required property string url
            objectName: "playlist_" + index
            width: ListView.view.width
            height: 72
            onClicked: page.navigator.push("playlistForm", { editId: playlistId })
            background: Rectangle { color: parent.hovered ? Theme.surfaceContainerHigh : "transparent" }
            contentItem: Item {
                Icon {
                    id: kind
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: type === "xtream" ? "api" : "link"
                    color: Theme.primary
                }
                Column {
                    anchors.left: kind.right
                    anchors.leftMargin: 16
                    anchors.right: del.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text { horizontalAlignment: Text.AlignLeft; width: parent.width; text: name; font: Theme.bodyLarge; color: Theme.onSurface; elide: Text.ElideRight }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: (type === "xtream" ? "Xtream • " : "M3U • ") + url
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                IconButton {
                    id: del
                    objectName: "deletePlaylist_" + index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    iconName: "delete"
                    color: Theme.error
                    onClicked: page.state.confirmDelete(playlistId)
                }
            }
        }
    }
    AppButton {
        objectName: "addPlaylistButton"
        visible: page.state && page.state.canAdd
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        height: 56
        iconName: "add"
        text: L10n.t.addListBtn
        onClicked: page.navigator.push("playlistForm", {})
    }
}
