import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// The desktop home: app bar with the playlist picker, the tabs and their pages.
Rectangle {
    id: home
    objectName: "homeScreen"
    property QtObject state
    property QtObject navigator
    // Routes that exist (a page still loading is named with null); buttons of screens not
    // present stay hidden.
    property var pages: ({})
    property var routeProps
    property int routeKey
    // Who is signed in, for the account button.
    readonly property QtObject account: home.state ? home.state.newAccount(home) : null
    color: Theme.scaffoldBackground
    Behavior on color { ColorAnimation { duration: 200 } }

    function tabLabel(id) {
        switch (id) {
        case "favorites": return L10n.t.favoritesTab(home.state ? home.state.favoritesCount : 0)
        case "channels": return L10n.t.channels
        case "movies": return L10n.t.movies
        case "series": return L10n.t.seriesTab
        default: return L10n.t.recordings
        }
    }
    function tabIcon(id) {
        switch (id) {
        case "favorites": return "star"
        case "channels": return "live_tv"
        case "movies": return "movie"
        case "series": return "tv"
        default: return "fiber_smart_record"
        }
    }
    function open(route, props) { if (route in home.pages) home.navigator.push(route, props || {}) }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // App bar.
        Rectangle {
            id: appBar
            objectName: "homeAppBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            visible: !home.state || !home.state.fullPlayerOpen
            color: Theme.appBarBackground
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 4
                Text {
                    objectName: "homeTitle"
                    horizontalAlignment: Text.AlignLeft
                    visible: !home.state || !home.state.hasPlaylists
                    text: "Oskelu"
                    font: Theme.titleLarge
                    color: Theme.appBarForeground
                    Layout.fillWidth: true
                }
                ComboBox {
                    id: picker
                    objectName: "playlistPicker"
                    visible: home.state && home.state.hasPlaylists
                    Layout.fillWidth: true
                    Layout.maximumWidth: 360
                    model: home.state ? home.state.playlists : null
                    textRole: "name"
                    valueRole: "playlistId"
                    font: Theme.titleMedium
                    currentIndex: home.state ? home.state.playlists.indexOf(home.state.activePlaylistId) : -1
                    onActivated: (index) => home.state.selectPlaylist(valueAt(index))
                    background: Item {}
                    contentItem: Text {
                        horizontalAlignment: Text.AlignLeft
                        leftPadding: 4
                        text: picker.displayText
                        font: picker.font
                        color: Theme.appBarForeground
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                    }
                    indicator: Icon {
                        x: picker.width - width
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow_drop_down"
                        color: Theme.appBarForeground
                    }
                    delegate: ItemDelegate {
                        required property string name
                        required property int index
                        width: picker.width
                        text: name
                        font: Theme.bodyLarge
                        highlighted: picker.highlightedIndex === index
                        // A menu surface, as every menu: the app bar's colour would not carry
                        // this text in every theme. The active list in the primary colour.
                        contentItem: Text {
                            horizontalAlignment: Text.AlignLeft
                            text: parent.text
                            font.family: parent.font.family
                            font.pixelSize: parent.font.pixelSize
                            font.bold: picker.currentIndex === index
                            color: picker.currentIndex === index ? Theme.primary : Theme.onSurface
                            elide: Text.ElideRight
                        }
                        background: Rectangle { color: parent.highlighted ? Theme.surfaceContainerHighest : Theme.surfaceContainer }
                    }
                    popup.background: Rectangle { color: Theme.surfaceContainer; radius: 4; border.color: Theme.outlineVariant }
                }
                Item { Layout.fillWidth: true; visible: picker.visible }
                IconButton {
                    objectName: "accountButton"
                    // Filled in the primary colour with the address while signed in.
                    readonly property bool signedIn: !!home.account && home.account.signedIn
                    visible: "auth" in home.pages
                    iconName: signedIn ? "account_circle" : "person_outline"
                    color: signedIn ? Theme.primary : Theme.appBarForeground
                    tip: signedIn ? home.account.email : L10n.t.signInAccount
                    onClicked: home.open("auth")
                }
                IconButton {
                    objectName: "guideButton"
                    visible: "epgGrid" in home.pages
                    iconName: "view_timeline"
                    color: Theme.appBarForeground
                    tip: L10n.t.programGuide
                    onClicked: home.open("epgGrid")
                }
                IconButton {
                    objectName: "searchButton"
                    visible: "search" in home.pages
                    iconName: "search"
                    color: Theme.appBarForeground
                    tip: L10n.t.globalSearchTooltip
                    onClicked: home.open("search")
                }
                IconButton {
                    objectName: "sortButton"
                    iconName: "sort"
                    color: Theme.appBarForeground
                    onClicked: sortSheet.open()
                }
                IconButton {
                    objectName: "settingsButton"
                    iconName: "settings"
                    color: Theme.appBarForeground
                    // The settings screen lists the playlists; until it exists this opens them.
                    onClicked: home.open("settings" in home.pages ? "settings" : "playlists")
                }
            }
        }

        TabBar {
            id: tabs
            objectName: "homeTabs"
            Layout.fillWidth: true
            visible: home.state && home.state.hasPlaylists
            currentIndex: home.state ? home.state.currentTab : 1
            onCurrentIndexChanged: if (home.state) home.state.currentTab = currentIndex
            background: Rectangle { color: Theme.appBarBackground }
            Repeater {
                model: home.state ? home.state.tabs : null
                TabButton {
                    id: tab
                    required property string tabId
                    required property int index
                    objectName: "tab_" + tabId
                    readonly property bool current: tabs.currentIndex === index
                    // Centred in the tab; a label too long for it is elided.
                    contentItem: Item {
                        implicitHeight: tabRow.implicitHeight
                        Row {
                            id: tabRow
                            anchors.centerIn: parent
                            spacing: 4
                            Icon {
                                id: tabIcon
                                name: home.tabIcon(tab.tabId)
                                size: 16
                                color: tab.current ? Theme.tabSelectedLabel : Theme.tabUnselectedLabel
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                horizontalAlignment: Text.AlignLeft
                                width: Math.min(implicitWidth, tab.availableWidth - tabIcon.width - tabRow.spacing)
                                text: home.tabLabel(tab.tabId)
                                font: Theme.titleSmall
                                elide: Text.ElideRight
                                color: tab.current ? Theme.tabSelectedLabel : Theme.tabUnselectedLabel
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                    }
                    background: Item {
                        Rectangle {
                            visible: tab.current
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 3
                            color: Theme.tabIndicator
                        }
                    }
                }
            }
        }

        // Body.
        Item {
            id: body
            Layout.fillWidth: true
            Layout.fillHeight: true
            // Over the pages, never over the app bar and tabs: it moves within the body.
            MiniPlayer {
                state: home.state
                areaWidth: body.width
                areaHeight: body.height
                z: 2
            }

            ChannelListSkeleton {
                anchors.fill: parent
                visible: home.state && home.state.loading && !home.state.hasChannels
            }
            Column {
                objectName: "homeEmptyState"
                anchors.centerIn: parent
                visible: home.state && !home.state.hasPlaylists && !home.state.loading
                spacing: 16
                EmptyState {
                    width: Math.min(home.width - 48, 480)
                    icon: "tv_off"
                    iconSize: 80
                    title: L10n.t.noListAdded
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                AppButton {
                    objectName: "addListButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    iconName: "add"
                    text: L10n.t.addListBtn
                    onClicked: home.open("playlists")
                }
            }
            StackLayout {
                id: pages
                anchors.fill: parent
                visible: home.state && home.state.hasPlaylists && !(home.state.loading && !home.state.hasChannels)
                currentIndex: tabs.currentIndex
                Repeater {
                    model: home.state ? home.state.tabs : null
                    Loader {
                        required property string tabId
                        required property int index
                        // A tab is made when first shown, then kept: the others need not come
                        // before the home's first frame.
                        readonly property bool wanted: pages.visible && index === pages.currentIndex
                        property bool made: false
                        onWantedChanged: if (wanted) made = true
                        Component.onCompleted: if (wanted) made = true
                        active: made
                        // Films, series and recordings come from their own screens, listed in the
                        // route map as "tab_<id>".
                        sourceComponent: tabId === "favorites" ? favoritesPage : tabId === "channels" ? channelsPage
                                         : (home.pages["tab_" + tabId] || laterPage)
                    }
                }
            }
        }
    }

    Component {
        id: favoritesPage
        Item {
            ChannelList {
                objectName: "favoritesList"
                anchors.fill: parent
                visible: home.state.favoritesCount > 0
                homeState: home.state
                model: home.state.favorites
            }
            EmptyState {
                anchors.centerIn: parent
                visible: home.state.favoritesCount === 0
                icon: "star_border"
                title: L10n.t.noFavoritesYet
                hint: L10n.t.longPressToFavorite
            }
        }
    }
    Component {
        id: channelsPage
        Item {
            ChannelList {
                objectName: "channelList"
                anchors.fill: parent
                visible: home.state.hasChannels
                homeState: home.state
                model: home.state.channels
            }
            EmptyState {
                anchors.centerIn: parent
                visible: !home.state.hasChannels
                icon: "live_tv"
                title: L10n.t.noChannelsLoaded
                hint: L10n.t.tapRefreshToLoad
            }
        }
    }
    Component { id: laterPage; Item {} }

    BottomSheet {
        id: sortSheet
        objectName: "sortSheet"
        parent: T.Overlay.overlay
        // Made the first time it opens: its texts need not be laid out for the home's first
        // frame ("→" alone sends the text engine through the system's fallback fonts).
        onAboutToShow: sortOptions.active = true
        Loader {
            id: sortOptions
            active: false
            width: sortSheet.width
            sourceComponent: Column {
                Row {
                    spacing: 12
                    leftPadding: 24
                    topPadding: 12
                    bottomPadding: 12
                    Icon { name: "sort"; color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                    Text { horizontalAlignment: Text.AlignLeft; text: L10n.t.sortChannels; font.pixelSize: 16; font.bold: true; font.family: Theme.fontFamily
                           color: Theme.onSurface; anchors.verticalCenter: parent.verticalCenter }
                }
                Rectangle { width: parent.width; height: 1; color: Theme.outlineVariant }
                Repeater {
                    model: [
                        { icon: "format_list_numbered", label: L10n.t.sortDefault },
                        { icon: "sort_by_alpha", label: "A → Z" },
                        { icon: "sort_by_alpha", label: "Z → A" },
                        { icon: "star", label: L10n.t.sortFavoritesFirst },
                        { icon: "reorder", label: L10n.t.sortCustom }
                    ]
                    ItemDelegate {
                        required property var modelData
                        required property int index
                        objectName: "sortOption" + index
                        width: sortSheet.width
                        height: 52
                        onClicked: {
                            home.state.setSortOrder(index)
                            sortSheet.close()
                        }
                        background: Rectangle { color: parent.hovered ? Theme.surfaceContainerHighest : "transparent" }
                        contentItem: RowLayout {
                            spacing: 16
                            Icon { name: modelData.icon; Layout.leftMargin: 8 }
                            Text { horizontalAlignment: Text.AlignLeft; text: modelData.label; font: Theme.bodyLarge; color: Theme.onSurface; Layout.fillWidth: true; elide: Text.ElideRight }
                            Icon { visible: home.state && home.state.sortOrder === index; name: "check"; color: Theme.primary; Layout.rightMargin: 8 }
                        }
                    }
                }
                Item { width: 1; height: 12 }
            }
        }
    }

}
