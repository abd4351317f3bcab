import QtQuick
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot playlist manager: the stored playlists, then the form that adds one or
// edits the chosen one. The arrows move between the controls (directional traversal);
// OK acts. The page stays open after saving; Back closes it.
TvFormPage {
    id: page
    objectName: "tvPlaylistScreen"
    property QtObject state
    readonly property QtObject services: state ? state.services : null

    Connections {
        target: page.state
        function onFocusName() { nameField.forceActiveFocus() }
        // A removed row's focus goes to the row now in its place, never to nothing.
        function onFocusRow(row) {
            const item = row >= 0 ? playlistRows.itemAt(row) : null
            if (item) item.forceActiveFocus()
            else nameField.forceActiveFocus()
        }
    }
    // The name field has the focus when the page first shows.
    Component.onCompleted: nameField.forceActiveFocus()

    TvFormTitle {
        title: L10n.t.yourPlaylists
        subtitle: L10n.t.pressOkFieldToType
    }

    Repeater {
        id: playlistRows
        model: page.state ? page.state.playlists : null
        Item {
            id: row
            required property string playlistId
            required property string name
            required property string type
            required property string url
            required property int index
            objectName: "tvPlaylistRow_" + index
            readonly property bool focused: activeFocus
            activeFocusOnTab: true
            Layout.fillWidth: true
            implicitHeight: 64

            Rectangle {
                anchors.fill: parent
                radius: 16
                color: TvLook.alpha("white", row.focused ? 0.08 : 0.04)
                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
            }
            TvFocusFrame {
                anchors.fill: parent
                radius: 16
                borderWidth: 2
                focused: row.focused
                idleBorderWidth: 1
                idleBorderColor: TvLook.alpha("white", 0.1)
            }
            Icon {
                id: typeIcon
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                name: row.type === "xtream" ? "dns" : "link"
                color: Theme.seedColor
            }
            Column {
                anchors.left: typeIcon.right
                anchors.leftMargin: 14
                anchors.right: more.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                TvText {
                    width: parent.width
                    text: row.name
                    color: "white"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }
                TvText {
                    width: parent.width
                    text: row.url
                    color: TvLook.alpha("white", 0.5)
                    font.pixelSize: 12
                    elide: Text.ElideRight
                }
            }
            Icon {
                id: more
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "more_vert"
                color: row.focused ? "white" : TvLook.alpha("white", 0.5)
            }
            Keys.onPressed: (e) => {
                e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
                if (e.accepted) page.state.showRowMenu(row.playlistId)
            }
            TapHandler { onTapped: page.state.showRowMenu(row.playlistId) }
        }
    }
    Rectangle {
        visible: page.state && page.state.playlists.count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: TvLook.alpha("white", 0.1)
    }
    TvText {
        objectName: "tvPlaylistFormHeader"
        visible: page.state && page.state.playlists.count > 0
        Layout.fillWidth: true
        text: page.state && page.state.editing ? L10n.t.editListTitle + ": " + page.state.editedName
                                               : L10n.t.addNew
        color: Theme.seedColor
        font.pixelSize: 16
        font.weight: Font.DemiBold
        elide: Text.ElideRight
    }

    TvText {
        Layout.fillWidth: true
        text: L10n.t.listTypeLabel
        color: TvLook.alpha("white", 0.55)
        font.pixelSize: 12
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 12
        component TypeChip: Item {
            id: chip
            property string label
            property string icon
            property bool selected
            signal chosen()
            readonly property bool focused: activeFocus
            activeFocusOnTab: true
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            implicitHeight: 52
            Rectangle {
                anchors.fill: parent
                radius: 26
                color: chip.selected ? TvLook.alpha(Theme.seedColor, 0.25) : TvLook.alpha("white", 0.05)
                border.width: 1.5
                border.color: chip.selected ? Theme.seedColor : TvLook.alpha("white", 0.12)
            }
            TvFocusFrame {
                anchors.fill: parent
                radius: 26
                focused: chip.focused
            }
            Row {
                anchors.centerIn: parent
                spacing: 8
                Icon {
                    name: chip.icon
                    size: 18
                    color: chipLabel.color
                    anchors.verticalCenter: parent.verticalCenter
                }
                TvText {
                    id: chipLabel
                    text: chip.label
                    color: chip.selected ? "white" : TvLook.alpha("white", 0.54)
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            Keys.onPressed: (e) => {
                e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
                if (e.accepted) chip.chosen()
            }
            TapHandler { onTapped: chip.chosen() }
        }
        TypeChip {
            objectName: "tvTypeM3u"
            label: "M3U"
            icon: "link"
            selected: page.state && !page.state.xtream
            onChosen: page.state.xtream = false
        }
        TypeChip {
            objectName: "tvTypeXtream"
            label: "Xtream Codes"
            icon: "dns"
            selected: page.state && page.state.xtream
            onChosen: page.state.xtream = true
        }
    }

    TvEditField {
        id: nameField
        objectName: "tvNameField"
        Layout.fillWidth: true
        services: page.services
        holder: page.state ? page.state.name : null
        label: L10n.t.listName
        hint: L10n.t.listNameHint
        icon: "label"
    }
    TvEditField {
        objectName: "tvUrlField"
        Layout.fillWidth: true
        services: page.services
        holder: page.state ? page.state.url : null
        label: page.state && page.state.xtream ? L10n.t.serverUrl : L10n.t.m3uUrlTv
        // The same example address in every language.
        hint: page.state && page.state.xtream ? L10n.t.serverUrlHint : "http://example.com/playlist.m3u"
        icon: "public"
        keyboardType: TvKeyboardState.Url
    }
    TvEditField {
        objectName: "tvUsernameField"
        visible: page.state && page.state.xtream
        Layout.fillWidth: true
        services: page.services
        holder: page.state ? page.state.username : null
        label: L10n.t.username
        hint: L10n.t.usernameHint
        icon: "person"
    }
    TvEditField {
        objectName: "tvPasswordField"
        visible: page.state && page.state.xtream
        Layout.fillWidth: true
        services: page.services
        holder: page.state ? page.state.password : null
        label: L10n.t.password
        hint: L10n.t.yourPasswordHint
        icon: "lock"
        obscure: true
    }

    TvErrorBox {
        objectName: "tvPlaylistError"
        text: page.state ? page.state.error : ""
    }

    TvPillButton {
        objectName: "tvSaveButton"
        Layout.topMargin: 6
        text: L10n.t.saveList
        primary: true
        busy: page.state && page.state.saving
        hasAction: !(page.state && page.state.saving)
        onActivated: page.state.save()
    }
    TvPillButton {
        objectName: "tvBackButton"
        text: L10n.t.back
        onActivated: page.navigator.pop()
    }
}
