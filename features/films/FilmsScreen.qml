import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// The films tab of the home: a tap on a poster opens the film's page.
Item {
    id: page
    objectName: "filmsScreen"
    property QtObject services

    FilmsScreenState { id: filmsState; services: page.services }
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
