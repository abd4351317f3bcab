import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// The settings: one scrolling list of eight sections. Appearance and language apply at
// once; the longer actions report in snack bars.
PageScaffold {
    id: page
    objectName: "settingsScreen"
    property QtObject state
    // The account rows' own state (shared with the account page).
    property QtObject account
    // Opens a route when its page exists.
    property var pages: ({})
    title: L10n.t.settings

    function open(route, props) { if (route in page.pages) page.navigator.push(route, props || {}) }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: list.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: list
            width: Math.min(flick.width, 820)
            x: (flick.width - width) / 2

            SectionHeader { text: L10n.t.playlists }
            SettingsRow {
                objectName: "managePlaylistsRow"
                iconName: "playlist_play"
                title: L10n.t.managePlaylists
                subtitle: L10n.t.managePlaylistsSubtitle
                trailing: "chevron"
                onClicked: page.open("playlists")
            }
            SettingsRow {
                objectName: "refreshPlaylistRow"
                iconName: "refresh"
                title: L10n.t.refreshPlaylistNow
                subtitle: L10n.t.refreshPlaylistSubtitle
                busy: page.state && page.state.refreshing
                onClicked: if (!busy) page.state.refreshActivePlaylist()
            }
            Divider {}

            SectionHeader { text: L10n.t.epgSection }
            SettingsRow {
                objectName: "epgUrlRow"
                iconName: "event_note"
                title: L10n.t.epgUrl
                subtitle: L10n.t.epgXmltvDescription
                trailing: "chevron"
                onClicked: page.state.showEpgDialog()
            }
            Divider {}

            SectionHeader { text: L10n.t.groups }
            SettingsRow {
                objectName: "manageGroupsRow"
                iconName: "folder_open"
                title: L10n.t.manageGroups
                subtitle: L10n.t.manageGroupsSubtitle
                trailing: "chevron"
                onClicked: page.open("groupManager")
            }
            Divider {}

            SectionHeader { text: L10n.t.appearance }
            SettingsRow {
                objectName: "followSystemRow"
                iconName: "brightness_auto"
                title: L10n.t.followSystemTheme
                subtitle: L10n.t.followSystemThemeSubtitle
                trailing: "switch"
                switchOn: page.state && page.state.followSystem
                onSwitched: (value) => page.state.setFollowSystem(value)
            }
            SettingsRow {
                objectName: "darkModeRow"
                iconName: "dark_mode"
                title: L10n.t.darkMode
                trailing: "switch"
                switchOn: page.state && page.state.darkMode
                switchEnabled: page.state && !page.state.followSystem
                onSwitched: page.state.toggleDarkMode()
            }
            SettingsRow {
                objectName: "themeColorRow"
                iconName: "palette"
                title: L10n.t.themeColor
                subtitle: L10n.t.tapToChoose
                onClicked: colorSheet.open()
                Rectangle {
                    objectName: "themeColorDot"
                    width: 24; height: 24; radius: 12
                    color: page.state ? page.state.seedColor : "grey"
                    border.width: 1
                    border.color: Theme.outlineVariant
                }
            }
            SettingsRow {
                objectName: "languageRow"
                iconName: "language"
                title: L10n.t.language
                subtitle: page.state && page.state.languageCode.length > 0 ? page.state.languageName : L10n.t.systemDefault
                trailing: "chevron"
                onClicked: languageSheet.open()
            }
            Divider {}

            SectionHeader { text: L10n.t.parentalControl }
            SettingsRow {
                objectName: "parentalRow"
                readonly property bool on: page.state && page.state.pinSet
                iconName: on ? "lock" : "lock_open"
                iconColor: on ? "#2E7D32" : Theme.onSurfaceVariant
                title: L10n.t.parentalControl
                subtitle: on ? L10n.t.enabled : L10n.t.disabled
                trailing: on ? "" : "chevron"
                onClicked: if (!on) page.state.showParentalSetup()
            }
            SettingsRow {
                objectName: "changePinRow"
                visible: page.state && page.state.pinSet
                iconName: "password"
                title: L10n.t.changePin
                trailing: "chevron"
                onClicked: page.state.showChangePin()
            }
            SettingsRow {
                objectName: "disableParentalRow"
                visible: page.state && page.state.pinSet
                iconName: "lock_open"
                iconColor: Theme.error
                title: L10n.t.disableParental
                titleColor: Theme.error
                onClicked: page.state.showDisableParental()
            }
            Divider {}

            SectionHeader { text: L10n.t.backupCloud }
            SettingsRow {
                objectName: "exportRow"
                iconName: "upload_file"
                title: L10n.t.exportConfig
                subtitle: L10n.t.exportConfigSubtitle
                onClicked: page.state.exportBackup()
            }
            SettingsRow {
                objectName: "importRow"
                iconName: "download"
                title: L10n.t.importConfig
                subtitle: L10n.t.importConfigSubtitle
                busy: page.state && page.state.importing
                onClicked: if (!busy) page.state.importBackup()
            }
            SettingsRow {
                objectName: "uploadRow"
                iconName: "cloud_upload"
                title: L10n.t.uploadToCloud
                subtitle: L10n.t.uploadToCloudSubtitle
                busy: page.state && page.state.uploading
                onClicked: if (!page.state.syncing) page.state.syncUpload()
            }
            SettingsRow {
                objectName: "downloadRow"
                iconName: "cloud_download"
                title: L10n.t.downloadFromCloud
                subtitle: L10n.t.downloadFromCloudSubtitle
                busy: page.state && page.state.downloading
                onClicked: if (!page.state.syncing) page.state.syncDownload()
            }
            Divider {}

            SectionHeader { text: L10n.t.account }
            AccountSection {
                width: parent.width
                account: page.account
                onSignIn: page.open("signIn")
            }
            Divider {}

            SectionHeader { text: L10n.t.about }
            SettingsRow {
                objectName: "aboutRow"
                iconName: "info"
                title: "Oskelu"
                subtitle: !page.state ? "" : page.state.versionLoading ? "..."
                        : page.state.version.length > 0 ? L10n.t.appVersion(page.state.version) : ""
            }
            SettingsRow {
                objectName: "privacyRow"
                iconName: "privacy_tip"
                title: L10n.t.privacyPolicy
                trailing: "open"
                onClicked: page.state.openPrivacyPolicy()
            }
            SettingsRow {
                objectName: "termsRow"
                iconName: "description"
                title: L10n.t.termsOfService
                trailing: "open"
                onClicked: page.state.openTermsOfService()
            }
            SettingsRow {
                objectName: "rateRow"
                iconName: "star_rate"
                title: L10n.t.rateApp
                subtitle: L10n.t.rateAppSubtitle
                trailing: "open"
                onClicked: page.state.rateApp()
            }
        }
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.outlineVariant
    }

    BottomSheet {
        id: colorSheet
        objectName: "colorSheet"
        parent: T.Overlay.overlay
        // The keyboard comes back to the page (Esc goes back).
        onClosed: page.forceActiveFocus()
        Row {
            spacing: 12
            leftPadding: 24
            rightPadding: 24
            topPadding: 12
            bottomPadding: 12
            Icon { name: "palette"; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
            Text { horizontalAlignment: Text.AlignLeft; text: L10n.t.chooseThemeColor; font.pixelSize: 16; font.bold: true; font.family: Theme.bodyLarge.family
                   color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
        }
        Grid {
            id: swatches
            columns: 6
            spacing: 8
            leftPadding: 16
            rightPadding: 16
            bottomPadding: 16
            readonly property real cell: (colorSheet.width - 32 - spacing * (columns - 1)) / columns
            Repeater {
                model: Theme.colorPresets
                Item {
                    id: swatch
                    required property var modelData
                    required property int index
                    objectName: "swatch_" + index
                    readonly property bool selected: page.state && Qt.colorEqual(page.state.seedColor, modelData.color)
                    width: swatches.cell
                    height: 92
                    Rectangle {
                        // The glow around the chosen colour.
                        anchors.centerIn: circle
                        width: 66; height: 66; radius: 33
                        color: swatch.modelData.color
                        opacity: swatch.selected ? 0.3 : 0
                        Behavior on opacity { NumberAnimation { duration: 200 } }
                    }
                    Rectangle {
                        id: circle
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: 6
                        width: 54; height: 54; radius: 27
                        color: swatch.modelData.color
                        border.width: swatch.selected ? 3 : 1.5
                        border.color: swatch.selected ? Theme.primary : Qt.rgba(color.r, color.g, color.b, 0.25)
                        Behavior on border.width { NumberAnimation { duration: 200 } }
                        Icon {
                            anchors.centerIn: parent
                            visible: swatch.selected
                            name: "check"
                            color: Theme.contrastOn(swatch.modelData.color)
                        }
                    }
                    Text {
                        anchors.top: circle.bottom
                        anchors.topMargin: 6
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: L10n.t[swatch.modelData.labelKey] || swatch.modelData.name
                        font.family: Theme.bodyLarge.family
                        font.pixelSize: 12
                        font.bold: swatch.selected
                        color: swatch.selected ? Theme.primary : Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: {
                            page.state.setColor(swatch.modelData.color)
                            colorSheet.close()
                        }
                    }
                }
            }
        }
    }

    BottomSheet {
        id: languageSheet
        objectName: "languageSheet"
        parent: T.Overlay.overlay
        onClosed: page.forceActiveFocus()
        // Opens on the chosen language, which may lie below the first screenful.
        onAboutToShow: {
            const rows = languages.model
            const code = page.state ? page.state.languageCode : ""
            let chosen = 0
            for (let i = 0; i < rows.length; ++i)
                if (rows[i].code === code) chosen = i
            languages.forceLayout()
            languages.positionViewAtIndex(chosen, ListView.Contain)
        }
        Row {
            spacing: 12
            leftPadding: 24
            rightPadding: 24
            topPadding: 12
            bottomPadding: 12
            Icon { name: "language"; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
            Text { horizontalAlignment: Text.AlignLeft; text: L10n.t.chooseLanguage; font.pixelSize: 16; font.bold: true; font.family: Theme.bodyLarge.family
                   color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
        }
        ListView {
            id: languages
            objectName: "languageList"
            width: languageSheet.width
            height: Math.min(contentHeight, (languageSheet.parent ? languageSheet.parent.height : 720) * 0.75 - 80)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            model: page.state ? [{ code: "", name: "" }].concat(page.state.languages) : []
            delegate: ItemDelegate {
                id: choice
                required property var modelData
                objectName: "language_" + (modelData.code || "system")
                readonly property bool selected: page.state && page.state.languageCode === modelData.code
                width: languages.width
                height: 48
                onClicked: {
                    page.state.setLanguage(modelData.code)
                    languageSheet.close()
                }
                background: Rectangle { color: choice.hovered ? Theme.surfaceContainerHighest : "transparent" }
                contentItem: RowLayout {
                    spacing: 16
                    Icon {
                        Layout.leftMargin: 8
                        name: choice.selected ? "radio_button_checked" : "radio_button_unchecked"
                        color: choice.selected ? Theme.primary : Theme.onSurfaceVariant
                    }
                    Text {
                        Layout.fillWidth: true
                        text: choice.modelData.code ? choice.modelData.name : L10n.t.systemDefault
                        horizontalAlignment: Text.AlignLeft
                        font: Theme.bodyLarge
                        color: Theme.onSurface
                        elide: Text.ElideRight
                    }
                }
            }
        }
        Item { width: 1; height: 12 }
    }
}
