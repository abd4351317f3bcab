import QtQuick
import QtTest
import Oskelu.App

// The films and series grid: what shows while loading, on an error and with no match,
// and what a chip or a card asks of the screen.
Item {
    id: root
    width: 640
    height: 600

    QtObject {
        id: fake
        property bool loading: false
        property string errorText: ""
        property var categories: ["Action", "No category"]
        property string category: ""
        property string searchText: ""
        property var items: ListModel {}
    }
    ListModel {
        id: three
        ListElement { itemId: "a"; name: "Alpha"; cover: ""; rating: "7.5"; category: "Action" }
        ListElement { itemId: "b"; name: "Beta"; cover: ""; rating: ""; category: "Action" }
        ListElement { itemId: "c"; name: "Gamma"; cover: ""; rating: ""; category: "No category" }
    }

    CatalogGrid {
        id: grid
        anchors.fill: parent
        state: fake
        prefix: "films"
        emptyText: "No movies found"
        placeholderIcon: "movie"
        showRating: true
    }
    SignalSpy { id: opened; target: grid; signalName: "opened" }

    TestCase {
        name: "CatalogGrid"
        when: windowShown

        function init() {
            fake.loading = false
            fake.errorText = ""
            fake.category = ""
            fake.items = three
            opened.clear()
        }
        function shown(name) {
            const item = findChild(grid, name)
            return item !== null && item.visible
        }

        function test_a_wide_window_shows_more_columns_of_smaller_posters() {
            const view = findChild(grid, "filmsGrid")
            compare(view.columns, 3)
            root.width = 1280
            compare(view.columns, 7)
            verify(view.cellWidth - 8 <= 180, view.cellWidth)
            // A row shows whole, names under the posters, in a window 720 high.
            verify(view.cellHeight < 400, view.cellHeight)
            root.width = 640
            compare(view.columns, 3)
        }
        function test_loading_shows_only_the_spinner() {
            fake.loading = true
            verify(shown("filmsLoading"))
            verify(!shown("filmsSearch"))
            verify(!shown("filmsGrid"))
            verify(!shown("filmsEmpty"))
        }
        function test_an_error_replaces_the_content() {
            fake.errorText = "503"
            verify(shown("filmsError"))
            compare(findChild(grid, "filmsError").text, "Error: 503")
            verify(!shown("filmsChips"))
        }
        function test_no_match_keeps_the_chips_and_says_so() {
            fake.category = "Action"
            fake.items = emptyModel
            verify(shown("filmsEmpty"))
            verify(shown("filmsChips"))
            verify(!shown("filmsGrid"))
        }
        function test_chips_choose_and_all_comes_first() {
            const chips = findChild(grid, "filmsChips")
            tryCompare(chips, "count", 3)
            const all = findChild(chips, "filmsChip_all")
            verify(all.selected)
            mouseClick(findChild(chips, "filmsChip_No category"))
            compare(fake.category, "No category")
            verify(!all.selected)
            mouseClick(all)
            compare(fake.category, "")
        }
        function test_cards_stand_upright_as_posters_do() {
            const view = findChild(grid, "filmsGrid")
            tryCompare(view, "count", 3)
            const card = findChild(view, "filmsCard_a")
            verify(card.height > card.width)
            fuzzyCompare(card.width / card.height, 0.65, 0.01)
            compare(card.width, Math.floor((grid.width - 8) / 3) - 8)
        }
        function test_a_card_opens_its_item_and_only_rated_cards_show_a_rating() {
            const view = findChild(grid, "filmsGrid")
            tryCompare(view, "count", 3)
            const alpha = findChild(view, "filmsCard_a")
            const beta = findChild(view, "filmsCard_b")
            verify(alpha.contentItem.children[2].visible)
            verify(!beta.contentItem.children[2].visible)
            mouseClick(beta)
            compare(opened.count, 1)
            compare(opened.signalArguments[0][0], "b")
        }
    }
    ListModel { id: emptyModel }
}
