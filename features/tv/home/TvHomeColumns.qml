import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The three columns of the TV home, built anew whenever the full player closes.
FocusScope {
    id: columns
    property QtObject home
    property color ink
    property color divider
    readonly property int section: home ? home.activeSection : 0

    function keyOn(node, e, press) {
        e.accepted = home ? home.key(node, e.key, press, e.isAutoRepeat) : false
    }

    Row {
        anchors.fill: parent
        FocusScope {
            id: sidebarScope
            objectName: "tv-sidebar"
            TvFocus.node: TvFocus.SidebarNode
            width: sidebar.width
            height: parent.height
            focus: true
            activeFocusOnTab: true
            TvSidebar {
                id: sidebar
                height: parent.height
                home: columns.home
                expanded: columns.home ? columns.home.focusArea === TvFocus.SidebarArea : true
                hasKeys: sidebarScope.activeFocus
            }
            Keys.onPressed: (e) => columns.keyOn(TvFocus.SidebarNode, e, true)
            Keys.onReleased: (e) => columns.keyOn(TvFocus.SidebarNode, e, false)
        }
        Rectangle { width: 1; height: parent.height; color: columns.divider }
        FocusScope {
            id: groupsScope
            objectName: "tv-groups"
            TvFocus.node: TvFocus.GroupsNode
            visible: columns.home ? columns.home.middlePanelShown : false
            width: visible ? 220 : 0
            height: parent.height
            // Above the content, so that the focused row's glow is not drawn over.
            z: activeFocus ? 1 : 0
            activeFocusOnTab: visible
            TvGroupsPanel {
                anchors.fill: parent
                home: columns.home
                focused: groupsScope.activeFocus
                ink: columns.ink
            }
            Keys.onPressed: (e) => columns.keyOn(TvFocus.GroupsNode, e, true)
            Keys.onReleased: (e) => columns.keyOn(TvFocus.GroupsNode, e, false)
        }
        Rectangle { visible: groupsScope.visible; width: 1; height: parent.height; color: columns.divider }
        FocusScope {
            id: contentScope
            objectName: "tv-content"
            TvFocus.node: TvFocus.ContentNode
            // The section's own view takes the content's focus, not the preview bar.
            TvFocus.target: content.item
            // The rest of the row.
            width: parent.width - sidebarScope.width - 1 - (groupsScope.visible ? groupsScope.width + 1 : 0)
            height: parent.height
            activeFocusOnTab: true
            Column {
                anchors.fill: parent
                Loader {
                    id: previewLoader
                    width: parent.width
                    active: columns.home ? columns.home.hasChannel : false
                    visible: active
                    sourceComponent: TvPreviewBar {
                        home: columns.home
                        ink: columns.ink
                        Keys.onPressed: (e) => columns.keyOn(TvFocus.PreviewNode, e, true)
                        Keys.onReleased: (e) => columns.keyOn(TvFocus.PreviewNode, e, false)
                    }
                }
                Rectangle { visible: previewLoader.active; width: parent.width; height: 1; color: columns.divider }
                Loader {
                    id: content
                    // Search and playlists start afresh on every confirmation.
                    property int generation: columns.home ? columns.home.playlistsGeneration
                                                            + columns.home.searchGeneration : 0
                    onGenerationChanged: { active = false; active = true }
                    width: parent.width
                    height: parent.height - (previewLoader.active ? previewLoader.height + 1 : 0)
                    sourceComponent: columns.section === TvFocus.Live ? (columns.home && columns.home.loadFailed ? loadFailedPanel
                                                                                               : channelColumn)
                                   : columns.section === TvFocus.Playlists ? playlistsPanel
                                   : columns.section === TvFocus.Favorites ? favoritesBrowser
                                   : columns.section === TvFocus.Vod ? filmsBrowser
                                   : columns.section === TvFocus.Series ? seriesBrowser
                                   : columns.section === TvFocus.Search ? searchSection
                                   : columns.section === TvFocus.Settings ? settingsPanel
                                   : columns.section === TvFocus.Recordings ? recordingsPanel : placeholder
                }
            }
            Keys.onPressed: (e) => columns.keyOn(TvFocus.ContentNode, e, true)
            Keys.onReleased: (e) => columns.keyOn(TvFocus.ContentNode, e, false)
        }
    }

    Component {
        id: channelColumn
        TvGuideGrid {
            home: columns.home
            ink: columns.ink
            Keys.onPressed: (e) => columns.keyOn(TvFocus.GridNode, e, true)
            Keys.onReleased: (e) => columns.keyOn(TvFocus.GridNode, e, false)
        }
    }
    Component {
        id: loadFailedPanel
        TvLoadFailedPanel { home: columns.home; ink: columns.ink }
    }
    Component {
        id: playlistsPanel
        TvPlaylistsPanel {
            home: columns.home
            ink: columns.ink
        }
    }
    Component {
        id: settingsPanel
        TvSettingsPanel {
            home: columns.home
            ink: columns.ink
        }
    }
    Component {
        id: favoritesBrowser
        TvFavoritesBrowser { home: columns.home; ink: columns.ink }
    }
    Component {
        id: filmsBrowser
        TvVodBrowser { home: columns.home; ink: columns.ink }
    }
    Component {
        id: seriesBrowser
        TvVodBrowser { home: columns.home; ink: columns.ink; series: true }
    }
    Component {
        id: searchSection
        TvSearchSection { home: columns.home; ink: columns.ink }
    }
    Component {
        id: recordingsPanel
        TvRecordingsPanel {
            services: columns.home ? columns.home.services : null
            ink: columns.ink
            onExit: if (columns.home) columns.home.leaveContent()
        }
    }
    Component {
        id: placeholder
        TvSectionPlaceholder {
            section: columns.section
            ink: columns.ink
        }
    }
}
