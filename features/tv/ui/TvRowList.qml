import QtQuick

// A ten-foot list that keeps its own cursor: `cursor` is the row drawn focused, and the
// list scrolls itself so that the row is in view, whatever moved it (a key, a held key, a
// tap, a list built anew after the full player). It is centred, put at the top or at a
// share of the height, or (`reveal`) scrolled only as far as it must be; a move of the
// cursor scrolls over `moveMs`, a new list, size or set of rows jumps there.
//
// Set `cursor`, never the view's `currentIndex`: a current index makes the view scroll on
// its own to keep that row in view, which a scroll under way then undoes mid-step.
//
// The margins around the rows are room for the focused row, which grows and glows. A row
// cut by the list's edge would show half, so each delegate binds
//   visible: ListView.view.shows(y, height, focused)
// which draws every row whole inside the list, and the focused one always.
ListView {
    id: list
    property int cursor: 0
    // Every row is this high.
    property real rowHeight: 52
    // "centre", "top", "reveal", or "place": the row at `placeAt` of the room the rows
    // have between the margins (0 its top, 1 its bottom).
    property string align: "centre"
    property real placeAt: 0.5
    property int moveMs: 150

    interactive: false
    keyNavigationEnabled: false
    highlightFollowsCurrentItem: false

    // Where the list stands with the row at `index` in view, kept inside the list's ends.
    function scrollTarget(index) {
        const first = originY - topMargin
        const last = Math.max(first, originY + contentHeight + bottomMargin - height)
        const rowTop = originY + index * rowHeight
        let y = contentY
        if (align === "top") {
            y = rowTop - topMargin
        } else if (align === "centre") {
            y = rowTop + rowHeight / 2 - height / 2
        } else if (align === "place") {
            y = rowTop - topMargin - (height - topMargin - bottomMargin - rowHeight) * placeAt
        } else if (rowTop - topMargin < contentY) {
            y = rowTop - topMargin
        } else if (rowTop + rowHeight + bottomMargin > contentY + height) {
            y = rowTop + rowHeight + bottomMargin - height
        }
        return Math.max(first, Math.min(last, y))
    }
    function follow(animated) {
        if (count === 0 || height <= 0) return
        const index = Math.max(0, Math.min(cursor, count - 1))
        const y = scrollTarget(index)
        if (!animated) {
            scroll.stop()
            contentY = y
            return
        }
        // A held key moves the cursor faster than a scroll ends: wherever the scroll stands,
        // the cursor's row is made whole in view at once, so it is never left behind off the
        // list, even by a step that does not change where the scroll goes (near the ends).
        const rowTop = originY + index * rowHeight
        const lowest = rowTop + rowHeight + bottomMargin - height
        const highest = rowTop - topMargin
        const wholeAt = (at) => lowest > highest || (at >= lowest && at <= highest)
        // A scroll under way keeps the row whole only if it also started where the row is:
        // it passes every place between its two ends.
        const whole = wholeAt(contentY) && (!scroll.running || wholeAt(scroll.from))
        if (whole && Math.abs(y - (scroll.running ? scroll.to : contentY)) < 0.5) return
        scroll.stop()
        if (!wholeAt(contentY)) contentY = Math.max(lowest, Math.min(highest, contentY))
        scroll.from = contentY
        scroll.to = y
        scroll.start()
    }
    // After the list has laid itself out again (it goes back to its top on a new model).
    function jump() { follow(false) }
    function settle() { Qt.callLater(jump) }
    // Whether a row (its place in the content and height) is drawn.
    function shows(rowY, rowH, lit) {
        if (lit) return true
        const top = rowY - contentY
        return top >= -1 && top + rowH <= height + 1
    }

    NumberAnimation { id: scroll; target: list; property: "contentY"; duration: list.moveMs; easing.type: Easing.OutCubic }
    // New margins (they grow with the list's width, which a sidebar folding away changes
    // over a few frames) leave the list where it stood, the rows out of their room: put
    // it right at once, or let a scroll under way go to the new place.
    function refit() { follow(scroll.running) }
    onTopMarginChanged: refit()
    onBottomMarginChanged: refit()
    onCursorChanged: follow(true)
    onCountChanged: settle()
    onModelChanged: settle()
    onHeightChanged: settle()
    Component.onCompleted: settle()
    Connections {
        // A list model's rows replaced at once (a plain array is a new model each time).
        target: list.model && typeof list.model.rowCount === "function" ? list.model : null
        ignoreUnknownSignals: true
        function onModelReset() { list.settle() }
    }
}
