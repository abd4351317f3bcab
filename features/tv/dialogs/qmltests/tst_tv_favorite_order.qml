import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv
import Oskelu.Testing

// The favourite order over twenty favourites: the focused row stands at 30 % of the
// list's height wherever the list can put it there, a carried row too, the last row
// comes whole at the end, and no row is drawn cut by the list's edge.
Item {
    id: root
    width: 1280
    height: 720

    Component { id: orderDialog; TvFavoriteOrderDialog { services: FavoritesFixture.services } }

    TestCase {
        name: "TvFavoriteOrder"
        when: windowShown

        property var dialog: null
        property var list: null

        function init() {
            dialog = createTemporaryObject(orderDialog, root)
            dialog.open()
            tryVerify(() => dialog.opened)
            list = findChild(dialog.contentItem, "tvFavoriteList")
            verify(list)
            compare(list.count, 20)
        }
        function settle() {
            tryVerify(() => Math.abs(list.contentY - list.scrollTarget(list.cursor)) < 0.5, 2000)
            waitForRendering(list)
        }
        // Where the row's top stands in the room the rows have (below the top margin).
        function placeOf(index) {
            const row = list.itemAtIndex(index)
            verify(row !== null, "row " + index + " is built")
            return row.y - list.contentY - list.topMargin
        }
        function room() { return list.height - list.topMargin - list.bottomMargin }
        function focusedIndex() {
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (row && row.focused) return i
            }
            return -1
        }
        // Every drawn row lies whole inside the list; the focused one is drawn, whole in the
        // room the rows have.
        function drawnRowsWhole() {
            for (let i = 0; i < list.count; ++i) {
                const row = list.itemAtIndex(i)
                if (!row || !row.visible) continue
                const top = placeOf(i) + list.topMargin
                verify(top >= -1 && top + row.height <= list.height + 1, "row " + i + " drawn cut at " + top)
            }
            const focused = focusedIndex()
            verify(list.itemAtIndex(focused).visible, "the focused row is drawn")
            verify(placeOf(focused) >= -1 && placeOf(focused) + 52 <= room() + 1, "the focused row whole in the room")
        }

        function test_theFocusedRowStandsAtThirtyPercent() {
            compare(focusedIndex(), 0)
            settle()
            compare(placeOf(0), 0)
            drawnRowsWhole()
            for (let i = 1; i <= 10; ++i) {
                keyClick(Qt.Key_Down)
                compare(focusedIndex(), i)
                settle()
                drawnRowsWhole()
                // Once the list can scroll there, the row stands at 30 % of the room.
                if (i * 52 >= 0.3 * (room() - 52))
                    fuzzyCompare(placeOf(i), 0.3 * (room() - 52), 1)
            }
        }

        function test_theLastRowComesWholeAndACarriedRowStaysInPlace() {
            for (let i = 0; i < 19; ++i) keyClick(Qt.Key_Down)
            compare(focusedIndex(), 19)
            settle()
            fuzzyCompare(placeOf(19) + 52, room(), 1)
            drawnRowsWhole()
            // Picked up and carried up: it keeps the focus at 30 %.
            keyClick(Qt.Key_Return)
            for (let i = 0; i < 8; ++i) keyClick(Qt.Key_Up)
            compare(focusedIndex(), 11)
            compare(list.itemAtIndex(11).text, "Favourite 19")
            settle()
            fuzzyCompare(placeOf(11), 0.3 * (room() - 52), 1)
            drawnRowsWhole()
            keyClick(Qt.Key_Escape)
        }
    }
}
