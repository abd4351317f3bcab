import QtQuick
import Oskelu.Ui

// The desktop interface: the navigator with the home screen at its root, the window's
// dialogs and snack bars above every page.
Item {
    id: app
    objectName: "desktopApp"
    property QtObject home
    readonly property QtObject services: home ? home.services : null
    // Every other page, compiled on the QML loader thread while the home is made and drawn:
    // the home waits for none of them. Until they are in, their routes are named without a
    // page; a route pushed meanwhile has them finished at once, so that no frame shows a
    // route without its page. Named once given the home, which their pages take as they
    // are made.
    readonly property Item later: laterPages.item && laterPages.item.home ? laterPages.item : null

    NavigatorView {
        id: routes
        anchors.fill: parent
        navigator: app.services ? app.services.navigator : null
        onPageWanted: laterPages.asynchronous = false  // completes their load here and now
        pages: {
            const l = app.later
            return { home: homePage, playlists: l && l.managerPage, playlistForm: l && l.formPage,
                     player: l && l.playerPage, cast: l && l.castPage, tab_movies: l && l.filmsTab,
                     tab_series: l && l.seriesTab, filmDetails: l && l.filmDetailsPage,
                     seriesDetails: l && l.episodesPage, search: l && l.searchPage,
                     epgGrid: l && l.guideGridPage, channelGuide: l && l.channelGuidePage,
                     tab_recordings: l && l.recordingsTab, groupManager: l && l.groupManagerPage,
                     favoriteOrder: l && l.favoriteOrderPage, settings: l && l.settingsPage,
                     signIn: l && l.signInPage, account: l && l.accountPage, onboarding: l && l.onboardingPage,
                     auth: l && (l.account && l.account.signedIn ? l.accountPage : l.signInPage) }
        }
    }
    DialogHost { services: app.services }
    SnackBarHost { queue: app.services ? app.services.snackBar : null }

    Component {
        id: homePage
        HomeScreen { state: app.home; pages: routes.pages }
    }

    Loader {
        id: laterPages
        asynchronous: true
        source: app.home ? "qrc:/Oskelu/App/qml/DesktopPages.qml" : ""
        onLoaded: {
            item.routes = Qt.binding(() => routes.pages)
            item.home = app.home
        }
    }
}
