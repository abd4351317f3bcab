import QtQuick
import Oskelu.Ui

// The desktop's pages other than the home, one Component each. Compiled and made after
// the home: none of them is needed for its first frame.
Item {
    id: later
    property QtObject home
    readonly property QtObject services: home ? home.services : null
    // The route map the pages look routes up in.
    property var routes: ({})
    // Who is signed in: "auth" opens the sign-in while signed out, the account once signed in.
    readonly property QtObject account: home ? home.newAccount(later) : null

    property Component playerPage: Component {
        PlayerPage { home: later.home; pages: later.routes }
    }
    property Component castPage: Component {
        CastPage { home: later.home }
    }
    property Component filmsTab: Component {
        FilmsScreen { services: later.services }
    }
    property Component seriesTab: Component {
        SeriesScreen { services: later.services }
    }
    property Component filmDetailsPage: Component {
        FilmDetailsScreen { services: later.services }
    }
    property Component episodesPage: Component {
        EpisodesSheet { services: later.services }
    }
    property Component searchPage: Component {
        GlobalSearchScreen { services: later.services }
    }
    property Component managerPage: Component {
        PlaylistManagerScreen { id: page; state: later.home.newPlaylistManager(page) }
    }
    property Component guideGridPage: Component {
        GuideGridScreen { id: page; state: later.home.newGuideGrid(page) }
    }
    property Component channelGuidePage: Component {
        ChannelGuideScreen { id: page; state: later.home.newChannelGuide(page.routeProps.channelId || "", page) }
    }
    property Component recordingsTab: Component {
        RecordingsView { id: page; state: later.home.newRecordings(page) }
    }
    property Component groupManagerPage: Component {
        GroupManagerScreen { id: page; state: later.home.newGroupManager(page) }
    }
    property Component favoriteOrderPage: Component {
        FavoriteOrderScreen { id: page; state: later.home.newFavoriteOrder(page) }
    }
    property Component settingsPage: Component {
        SettingsScreen { id: page; state: later.home.newSettings(page); account: later.home.newAccount(page)
                         pages: later.routes }
    }
    property Component signInPage: Component {
        SignInScreen { id: page; state: later.home.newSignIn(page) }
    }
    property Component accountPage: Component {
        AccountScreen { id: page; account: later.home.newAccount(page); pages: later.routes }
    }
    property Component onboardingPage: Component {
        OnboardingScreen { id: page; state: later.home.newOnboarding(page) }
    }
    property Component formPage: Component {
        PlaylistFormScreen { id: page; state: later.home.newPlaylistForm(page.routeProps.editId || "", page) }
    }
}
