import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// The playlist form: M3U address, or Xtream-Codes server with user name and password.
PageScaffold {
    id: page
    objectName: "playlistForm"
    property QtObject state
    title: state && state.editing ? L10n.t.editListTitle : L10n.t.addList

    Connections {
        target: page.state
        function onClosed() { page.navigator.remove(page.routeKey) }
    }
    // The page takes the focus when it opens; the first field gets it.
    onActiveFocusChanged: if (activeFocus) name.field.forceActiveFocus()

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 48
        clip: true
        ColumnLayout {
            id: form
            x: 24
            y: 24
            width: Math.min(page.width - 48, 560)
            spacing: 16

            Row {
                objectName: "typeSelector"
                Layout.fillWidth: true
                Repeater {
                    model: [ { label: "M3U", icon: "link", xtream: false },
                             { label: "Xtream Codes", icon: "api", xtream: true } ]
                    AbstractButton {
                        required property var modelData
                        required property int index
                        objectName: "type_" + (modelData.xtream ? "xtream" : "m3u")
                        readonly property bool selected: page.state && page.state.xtream === modelData.xtream
                        width: form.width / 2
                        height: 40
                        focusPolicy: Qt.TabFocus  // a click keeps the typing in its field
                        onClicked: page.state.xtream = modelData.xtream
                        background: Rectangle {
                            color: parent.selected ? Theme.secondaryContainer : "transparent"
                            border.color: Theme.outline
                            radius: 20
                        }
                        contentItem: Row {
                            spacing: 8
                            anchors.centerIn: parent
                            Icon { name: parent.parent.selected ? "check" : modelData.icon; size: 18
                                   color: Theme.onSecondaryContainer; anchors.verticalCenter: parent.verticalCenter }
                            Text { horizontalAlignment: Text.AlignLeft; text: modelData.label; font: Theme.labelLarge; color: Theme.onSurface
                                   anchors.verticalCenter: parent.verticalCenter }
                        }
                    }
                }
            }
            AppTextField {
                id: name
                objectName: "nameField"
                Layout.fillWidth: true
                label: L10n.t.listName
                text: page.state ? page.state.name : ""
                onTextChanged: if (page.state) page.state.name = text
                errorText: page.state ? page.state.nameError : ""
                onAccepted: url.field.forceActiveFocus()
            }
            AppTextField {
                id: url
                objectName: "urlField"
                Layout.fillWidth: true
                label: page.state && page.state.xtream ? L10n.t.serverUrl : L10n.t.m3uUrl
                inputHints: Qt.ImhUrlCharactersOnly
                text: page.state ? page.state.url : ""
                onTextChanged: if (page.state) page.state.url = text
                errorText: page.state ? page.state.urlError : ""
                onAccepted: page.state.xtream ? user.field.forceActiveFocus() : page.state.save()
            }
            AppTextField {
                id: user
                objectName: "usernameField"
                visible: page.state && page.state.xtream
                Layout.fillWidth: true
                label: L10n.t.username
                text: page.state ? page.state.username : ""
                onTextChanged: if (page.state) page.state.username = text
                errorText: page.state ? page.state.usernameError : ""
                onAccepted: pass.field.forceActiveFocus()
            }
            AppTextField {
                id: pass
                objectName: "passwordField"
                visible: page.state && page.state.xtream
                Layout.fillWidth: true
                label: L10n.t.password
                obscured: true
                text: page.state ? page.state.password : ""
                onTextChanged: if (page.state) page.state.password = text
                errorText: page.state ? page.state.passwordError : ""
                onAccepted: page.state.save()
            }
            AppButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                text: L10n.t.save
                busy: page.state && page.state.saving
                enabled: !busy
                onClicked: page.state.save()
            }
        }
    }
}
