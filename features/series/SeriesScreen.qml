import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Vod

// The series tab of the home: a tap on a cover opens the series' episodes sheet.
Item {
    id: page
    objectName: "seriesScreen"
    property QtObject services

    // The list is asked for once the tab is first shown, not when the home starts.
    property bool opened: visible
    onVisibleChanged: if (visible) opened = true

    SeriesScreenState { id: seriesState; services: page.opened ? page.services : null }
    CatalogGrid {
        anchors.fill: parent
        state: seriesState
        prefix: "series"
        searchHint: L10n.t.searchSeries
        emptyText: L10n.t.noSeriesFound
        placeholderIcon: "tv"
        onOpened: (itemId) => page.services.navigator.push("seriesDetails", { seriesId: itemId }, false)
    }
}
