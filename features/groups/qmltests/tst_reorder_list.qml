import QtQuick
import QtTest
import Oskelu.App

// Moving rows of the reorder list with the mouse on a handle and with the keys: what the
// list reports, in the "to counts the moved row as still in place" convention.
Item {
    id: root
    width: 400
    height: 400

    ListModel {
        id: rows
        ListElement { title: "A" }
        ListElement { title: "B" }
        ListElement { title: "C" }
        ListElement { title: "D" }
    }

    ReorderList {
        id: list
        anchors.fill: parent
        model: rows
        rowHeight: 50
        rowName: "row"
        rowContent: Text { text: parent.row.title }
    }

    SignalSpy { id: moves; target: list; signalName: "moveRequested" }

    TestCase {
        name: "ReorderList"
        when: windowShown

        function handle(i) { return findChild(list, "rowHandle_" + i) }

        function init() { moves.clear() }

        // Presses on a row's handle and moves by dy in small steps, as a hand does.
        function drag(i, dy) {
            const h = handle(i)
            verify(h !== null)
            // In the list's coordinates: the handle itself moves with the row.
            const p = h.mapToItem(list, 24, 25)
            mousePress(list, p.x, p.y)
            const steps = 10
            for (let s = 1; s <= steps; ++s) mouseMove(list, p.x, p.y + dy * s / steps, 10)
            mouseRelease(list, p.x, p.y + dy)
            wait(20)
        }

        function test_drag_data() {
            return [
                { tag: "one row down", row: 0, dy: 60, from: 0, to: 2 },
                { tag: "two rows up", row: 2, dy: -95, from: 2, to: 0 },
                { tag: "to the end", row: 1, dy: 300, from: 1, to: 4 },
            ]
        }
        function test_drag(data) {
            drag(data.row, data.dy)
            compare(moves.count, 1)
            compare(moves.signalArguments[0][0], data.from)
            compare(moves.signalArguments[0][1], data.to)
            // The row goes back into its slot: the model moves it, not the drag.
            tryCompare(findChild(list, "row_" + data.row).children[0], "y", 0)
        }

        function test_short_drag_moves_nothing() {
            drag(1, 20)
            compare(moves.count, 0)
        }

        function test_keys_move_the_focused_row() {
            const row = findChild(list, "row_1")
            row.forceActiveFocus()
            keyClick(Qt.Key_Down, Qt.ControlModifier)
            compare(moves.count, 1)
            compare([moves.signalArguments[0][0], moves.signalArguments[0][1]], [1, 3])
            keyClick(Qt.Key_Up, Qt.ControlModifier)
            compare([moves.signalArguments[1][0], moves.signalArguments[1][1]], [1, 0])
            keyClick(Qt.Key_Down)  // without Ctrl the list just moves the focus
            compare(moves.count, 2)
            findChild(list, "row_0").forceActiveFocus()
            keyClick(Qt.Key_Up, Qt.ControlModifier)  // already first
            compare(moves.count, 2)
        }
    }
}
