import QtQuick
import Oskelu.Ui

// The desktop interface: the navigator with the home screen at its root, the window's
// dialogs and snack bars above every page.
Item {
    id: app
    objectName: "desktopApp"
    property QtObject home
    readonly property QtObject services: home ? home.services : null

    NavigatorView {
        id: routes
        anchors.fill: parent
        navigator: app.services ? app.services.navigator : null
        // "auth": the sign-in while signed out, the account once signed in.
        pages: ({ home: homePage, playlists: managerPage, playlistForm: formPage, player: playerPage,
                  cast: castPage, tab_movies: filmsTab, tab_series: seriesTab, filmDetails: filmDetailsPage,
                  seriesDetails: episodesPage, search: searchPage,
                  epgGrid: guideGridPage, channelGuide: channelGuidePage, tab_recordings: recordingsTab,
                  groupManager: groupManagerPage, favoriteOrder: favoriteOrderPage,
                  settings: settingsPage, signIn: signInPage, account: accountPage, onboarding: onboardingPage,
                  auth: account && account.signedIn ? accountPage : signInPage })
        readonly property QtObject account: app.home ? app.home.newAccount(routes) : null
    }
    DialogHost { services: app.services }
    SnackBarHost { queue: app.services ? app.services.snackBar : null }

    Component {
        id: homePage
        HomeScreen { state: app.home; pages: routes.pages }
    }
    Component {
        id: playerPage
        PlayerPage { home: app.home; pages: routes.pages }
    }
    Component {
        id: castPage
        CastPage { home: app.home }
    }
    Component {
        id: filmsTab
        FilmsScreen { services: app.services }
    }
    Component {
        id: seriesTab
        SeriesScreen { services: app.services }
    }
    Component {
        id: filmDetailsPage
        FilmDetailsScreen { services: app.services }
    }
    Component {
        id: episodesPage
        EpisodesSheet { services: app.services }
    }
    Component {
        id: searchPage
        GlobalSearchScreen { services: app.services }
    }
    Component {
        id: managerPage
        PlaylistManagerScreen { id: page; state: app.home.newPlaylistManager(page) }
    }
    Component {
        id: guideGridPage
        GuideGridScreen { id: page; state: app.home.newGuideGrid(page) }
    }
    Component {
        id: channelGuidePage
        ChannelGuideScreen { id: page; state: app.home.newChannelGuide(page.routeProps.channelId || "", page) }
    }
    Component {
        id: recordingsTab
        RecordingsView { id: page; state: app.home.newRecordings(page) }
    }
    Component {
        id: groupManagerPage
        GroupManagerScreen { id: page; state: app.home.newGroupManager(page) }
    }
    Component {
        id: favoriteOrderPage
        FavoriteOrderScreen { id: page; state: app.home.newFavoriteOrder(page) }
    }
    Component {
        id: settingsPage
        SettingsScreen { id: page; state: app.home.newSettings(page); account: app.home.newAccount(page)
                         pages: routes.pages }
    }
    Component {
        id: signInPage
        SignInScreen { id: page; state: app.home.newSignIn(page) }
    }
    Component {
        id: accountPage
        AccountScreen { id: page; account: app.home.newAccount(page); pages: routes.pages }
    }
    Component {
        id: onboardingPage
        OnboardingScreen { id: page; state: app.home.newOnboarding(page) }
    }
    Component {
        id: formPage
        PlaylistFormScreen { id: page; state: app.home.newPlaylistForm(page.routeProps.editId || "", page) }
    }
}
