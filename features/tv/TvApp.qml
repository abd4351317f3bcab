import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The root of the ten-foot interface: the window's navigator with the TV home at its
// root, its dialogs and snack bars. An arrow that no control took moves the focus to the
// nearest control that way; a Back that no page took closes the top page. Every key of
// the window is read through the repeat rule first (TvKeyRepeats).
TvFocusRoot {
    id: root
    objectName: "tvApp"
    property QtObject home
    readonly property QtObject services: home ? home.services : null
    focus: true

    TvKeyRepeats {}

    onBack: if (services && services.navigator.depth > 1) services.navigator.pop()

    NavigatorView {
        id: routes
        anchors.fill: parent
        navigator: root.services ? root.services.navigator : null
        pages: ({ home: homePage, tvKeyboard: keyboardPage, tvPlaylists: playlistsPage,
                  tvOnboarding: onboardingPage, tvAuth: authPage, tvEmailAuth: emailAuthPage })
    }
    DialogHost { services: root.services }
    TvSnackBarHost {
        queue: root.services ? root.services.snackBar : null
        pages: routes
        overPlayer: root.home !== null && root.home.fullPlayerShown
        // A dialog and the full player keep the keys.
        canTakeFocus: root.services !== null && root.services.dialogs.openCount === 0
                      && !(root.home && root.home.fullPlayerShown)
    }

    Component {
        id: homePage
        TvHomeScreen { state: root.home }
    }
    Component {
        id: keyboardPage
        TvKeyboardPage {}
    }
    Component {
        id: playlistsPage
        TvPlaylistScreen { id: page; state: root.home.newPlaylistScreen(page) }
    }
    Component {
        id: onboardingPage
        TvOnboardingScreen {
            id: page
            state: TvOnboardingPages.newScreen(root.services, page.routeProps.reply || null, page.routeKey, page)
        }
    }
    Component {
        id: authPage
        TvAuthScreen { id: page; state: TvAccountPages.newAuthScreen(root.services, page.routeKey, page) }
    }
    Component {
        id: emailAuthPage
        TvEmailAuthScreen {
            id: page
            state: TvAccountPages.newEmailAuthScreen(root.services, page.routeProps.reply || null, page.routeKey, page)
        }
    }
}
