import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// The ten-foot list that follows its cursor: in view however the cursor moved (a jump
// deep into 100,000 rows, steps faster than a scroll ends, a new set of rows), centred or
// at the top as asked, and no row drawn cut in the room its margins keep.
Item {
    id: root
    width: 400
    height: 600

    TvRowList {
        id: list
        y: 40
        width: 300
        height: 7 * 52 + 2 * 20
        topMargin: 20
        bottomMargin: 20
        clip: true
        rowHeight: 52
        model: 100000
        delegate: Item {
            required property int index
            readonly property bool focused: index === list.cursor
            objectName: "row_" + index
            width: ListView.view.width
            height: 52
            visible: ListView.view.shows(y, height, focused)
        }
    }

    TestCase {
        name: "TvRowList"
        when: windowShown

        // The row's place inside the list's window (the list less its margins).
        function placeOf(index) {
            const row = list.itemAtIndex(index)
            verify(row !== null, "row " + index + " is built")
            return row.y - list.contentY
        }
        function inWindow(index) {
            const top = placeOf(index)
            return top >= list.topMargin - 1 && top + 52 <= list.height - list.bottomMargin + 1
        }
        function settle() { tryVerify(() => !list.moving && Math.abs(list.contentY - list.scrollTarget(list.cursor)) < 0.5, 2000) }

        function init() {
            list.topMargin = 20
            list.bottomMargin = 20
            list.align = "centre"
            list.cursor = 0
            list.model = 100000
            settle()
        }

        function test_aJumpDeepIntoAHundredThousandRowsCentresIt() {
            list.cursor = 60000
            settle()
            verify(inWindow(60000))
            const middle = placeOf(60000) + 26
            fuzzyCompare(middle, list.height / 2, 1)
        }

        function test_placedAtAShareOfTheRoom() {
            list.align = "place"
            list.placeAt = 0.3
            list.cursor = 500
            settle()
            fuzzyCompare(placeOf(500) - list.topMargin, 0.3 * (7 * 52 - 52), 1)
            // Near the start the list stops at its first row.
            list.cursor = 1
            settle()
            fuzzyCompare(placeOf(0), list.topMargin, 1)
            list.placeAt = 0.5
        }

        function test_atTheTopTheRowSitsUnderTheMargin() {
            list.align = "top"
            list.cursor = 5000
            settle()
            fuzzyCompare(placeOf(5000), list.topMargin, 1)
            // Near the end the list stops at its last row.
            list.cursor = 99999
            settle()
            fuzzyCompare(placeOf(99999) + 52, list.height - list.bottomMargin, 1)
        }

        function test_stepsFasterThanAScrollKeepTheRowInView() {
            list.align = "top"
            list.cursor = 200
            settle()
            // Up a row every frame: the scroll never ends, the row is never left behind.
            for (let i = 1; i <= 40; ++i) {
                list.cursor = 200 - i
                wait(16)
                verify(inWindow(200 - i), "row " + (200 - i) + " at " + placeOf(200 - i))
            }
        }

        function test_stepsToTheEndWhileAScrollRunsKeepTheRowInView() {
            // Centred, the last rows all scroll to the list's end: a step that does not change
            // where the scroll goes still brings its row into view at once.
            list.model = 60
            list.cursor = 45
            settle()
            for (let i = 46; i < 60; ++i) {
                list.cursor = i
                verify(inWindow(i), "row " + i + " at " + placeOf(i))
                wait(5)
            }
        }

        function test_aStepAfterTheListWasMovedMidScrollKeepsTheRowInView() {
            list.cursor = 10
            settle()
            // Row 1 is brought in at once and the scroll to the top begins from there.
            list.cursor = 1
            verify(list.contentY > list.scrollTarget(1) + 40, "the scroll has a way to go: " + list.contentY)
            // Something else puts the list at the scroll's end meanwhile (a view keeping its
            // current item in view did); the next step must not trust the scroll still under
            // way, which started where row 0 is cut.
            list.contentY = list.scrollTarget(0)
            list.cursor = 0
            for (let i = 0; i < 15; ++i) {
                verify(inWindow(0), "row 0 at " + placeOf(0) + " after " + i + " frames")
                wait(16)
            }
        }

        function test_newRowsKeepTheCursorInView() {
            list.cursor = 300
            settle()
            list.model = 0
            list.model = 1000
            settle()
            verify(inWindow(300))
        }

        // The margins grow with the list's width (a sidebar folding away): the rows keep to
        // their room, row 0 at its top and drawn, at every step, whoever has the focus.
        function test_wideningMarginsKeepTheFirstRowDrawnAtTheTop() {
            list.model = 0
            list.model = 100000
            settle()
            for (const m of [24, 28, 32, 20]) {
                list.topMargin = m
                list.bottomMargin = m
                fuzzyCompare(placeOf(0), m, 0.5)
                verify(list.itemAtIndex(0).visible, "row 0 drawn with margins of " + m)
            }
        }

        function test_rowsCutByTheMarginsAreNotDrawn() {
            list.align = "top"
            list.cursor = 40
            settle()
            // Rows 40 to 46 fill the window; 39 and 47 reach into the margins.
            verify(list.itemAtIndex(40).visible)
            verify(list.itemAtIndex(46).visible)
            const above = list.itemAtIndex(39)
            verify(above === null || !above.visible, "the row above is not drawn half")
            const below = list.itemAtIndex(47)
            verify(below === null || !below.visible, "the row below is not drawn half")
        }
    }
}
