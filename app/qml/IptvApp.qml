import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The root of the interface: the boot gate, then the navigator with the home screen at
// its root, the window's dialogs and snack bars above every page.
Item {
    id: root
    objectName: "iptvApp"
    anchors.fill: parent
    property QtObject shell

    // Every route is laid out left to right; screens ask for right to left themselves.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    readonly property QtObject gate: shell && shell.started ? shell.gate : null
    readonly property bool done: gate !== null && gate.phase === 2
    readonly property QtObject home: done ? gate.home : null
    readonly property QtObject services: home && !shell.isTV ? home.services : null

    BootScreen {
        anchors.fill: parent
        visible: !root.done
        failed: root.gate !== null && root.gate.phase === 1
        waitingForSecrets: root.gate !== null && root.gate.waitingForSecrets
        onRetry: root.gate.retry()
    }

    Loader {
        id: homeLoader
        objectName: "homeLoader"
        anchors.fill: parent
        active: root.done
        sourceComponent: root.shell && root.shell.isTV ? null : desktop
        // The ten-foot interface is named by its address, not as a type, so that a desktop
        // start neither compiles it nor imports what it needs.
        // The gate's home, not root.home, whose binding may not have caught up yet here.
        onActiveChanged: if (active && root.shell.isTV) setSource("qrc:/Oskelu/App/qml/TvApp.qml", { home: root.gate.home })
    }

    // Start-up kept a damaged settings file aside and began with defaults.
    Rectangle {
        id: settingsNotice
        objectName: "settingsResetNotice"
        readonly property string file: root.shell ? root.shell.setAsideSettingsFile : ""
        visible: file !== ""
        z: 1
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 24
        width: Math.min(parent.width - 32, 560)
        height: noticeColumn.implicitHeight + 32
        radius: 12
        color: root.shell && root.shell.theme ? root.shell.theme.errorContainer : "#5c1a1a"
        readonly property color textColor: root.shell && root.shell.theme ? root.shell.theme.onErrorContainer
                                                                          : "white"
        onVisibleChanged: if (visible) noticeButton.forceActiveFocus()
        Column {
            id: noticeColumn
            anchors.fill: parent
            anchors.margins: 16
            spacing: 8
            Text {
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: L10n.t.dataLossWarningTitle
                font.bold: true
                color: settingsNotice.textColor
            }
            Text {
                objectName: "settingsResetText"
                width: parent.width
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                text: L10n.t.settingsResetNotice(settingsNotice.file)
                color: settingsNotice.textColor
            }
            Button {
                id: noticeButton
                objectName: "settingsResetDismiss"
                text: L10n.t.understood
                onClicked: {
                    root.shell.dismissSettingsNotice();
                    homeLoader.forceActiveFocus();
                }
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
            }
        }
    }

    Component {
        id: desktop
        Item {
            NavigatorView {
                id: routes
                anchors.fill: parent
                navigator: root.services ? root.services.navigator : null
                // "auth": the sign-in while signed out, the account once signed in.
                pages: ({ home: homePage, playlists: managerPage, playlistForm: formPage, player: playerPage,
                          cast: castPage, tab_movies: filmsTab, tab_series: seriesTab, filmDetails: filmDetailsPage,
                          seriesDetails: episodesPage, search: searchPage,
                          epgGrid: guideGridPage, channelGuide: channelGuidePage, tab_recordings: recordingsTab,
                          groupManager: groupManagerPage, favoriteOrder: favoriteOrderPage,
                          settings: settingsPage, signIn: signInPage, account: accountPage, onboarding: onboardingPage,
                          auth: account && account.signedIn ? accountPage : signInPage })
                readonly property QtObject account: root.home ? root.home.newAccount(routes) : null
            }
            DialogHost { services: root.services }
            SnackBarHost { queue: root.services ? root.services.snackBar : null }

            Component {
                id: homePage
                HomeScreen { state: root.home; pages: routes.pages }
            }
            Component {
                id: playerPage
                PlayerPage { home: root.home; pages: routes.pages }
            }
            Component {
                id: castPage
                CastPage { home: root.home }
            }
            Component {
                id: filmsTab
                FilmsScreen { services: root.services }
            }
            Component {
                id: seriesTab
                SeriesScreen { services: root.services }
            }
            Component {
                id: filmDetailsPage
                FilmDetailsScreen { services: root.services }
            }
            Component {
                id: episodesPage
                EpisodesSheet { services: root.services }
            }
            Component {
                id: searchPage
                GlobalSearchScreen { services: root.services }
            }
            Component {
                id: managerPage
                PlaylistManagerScreen { id: page; state: root.home.newPlaylistManager(page) }
            }
            Component {
                id: guideGridPage
                GuideGridScreen { id: page; state: root.home.newGuideGrid(page) }
            }
            Component {
                id: channelGuidePage
                ChannelGuideScreen { id: page; state: root.home.newChannelGuide(page.routeProps.channelId || "", page) }
            }
            Component {
                id: recordingsTab
                RecordingsView { id: page; state: root.home.newRecordings(page) }
            }
            Component {
                id: groupManagerPage
                GroupManagerScreen { id: page; state: root.home.newGroupManager(page) }
            }
            Component {
                id: favoriteOrderPage
                FavoriteOrderScreen { id: page; state: root.home.newFavoriteOrder(page) }
            }
            Component {
                id: settingsPage
                SettingsScreen { id: page; state: root.home.newSettings(page); account: root.home.newAccount(page)
                                 pages: routes.pages }
            }
            Component {
                id: signInPage
                SignInScreen { id: page; state: root.home.newSignIn(page) }
            }
            Component {
                id: accountPage
                AccountScreen { id: page; account: root.home.newAccount(page); pages: routes.pages }
            }
            Component {
                id: onboardingPage
                OnboardingScreen { id: page; state: root.home.newOnboarding(page) }
            }
            Component {
                id: formPage
                PlaylistFormScreen { id: page; state: root.home.newPlaylistForm(page.routeProps.editId || "", page) }
            }
        }
    }
}
