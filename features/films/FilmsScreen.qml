import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// The films tab of the home: a tap on a poster opens the film's page.
Item {
    id: page
    objectName: "filmsScreen"
    property QtObject services

    // The list is asked for once the tab is first shown, not when the home starts.
    property bool opened: visible
    onVisibleChanged: if (visible) opened = true

    FilmsScreenState { id: filmsState; services: page.opened ? page.services : null }
    CatalogGrid {
        anchors.fill: parent
        state: filmsState
        prefix: "films"
        searchHint: L10n.t.searchMovies
        emptyText: L10n.t.noMoviesFound
        placeholderIcon: "movie"
        showRating: true
        onOpened: (itemId) => page.services.navigator.push("filmDetails", { filmId: itemId })
    }
}
