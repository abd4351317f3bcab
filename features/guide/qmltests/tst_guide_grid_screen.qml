import QtQuick
import QtTest
import Oskelu.App

// The grid page while its rows are still being built: it says there is no guide only once
// they are in and none came, and scrolls to now when the first rows come after it opened.
Item {
    id: root
    width: 800
    height: 400

    component FakeGrid: QtObject {
        property bool ready: false
        property ListModel rows: ListModel {}
        property var headerLabels: []
        property real nowX: -1
        property real initialX: 600
        property int contentWidth: 1920
        property int rowHeight: 52
        property int revision: 0
        function showProgram(row, index) {}
    }
    Component { id: gridState; FakeGrid {} }
    Component { id: gridPage; GuideGridScreen { width: root.width; height: root.height } }

    TestCase {
        name: "GuideGridScreen"
        when: windowShown

        function open() {
            const state = createTemporaryObject(gridState, root)
            const page = createTemporaryObject(gridPage, root, { state: state })
            return { state: state, page: page }
        }
        function fill(state, n) {
            for (let i = 0; i < n; ++i) state.rows.append({ channelId: "c" + i, title: "Ch " + i, logo: "" })
        }

        function test_no_guide_is_said_only_once_the_rows_are_in_and_none_came() {
            const g = open()
            wait(50)
            verify(!findChild(g.page, "noEpgForPlaylist").visible)
            g.state.ready = true
            tryVerify(() => findChild(g.page, "noEpgForPlaylist").visible)
        }
        function test_rows_that_come_after_the_page_opened_scroll_it_to_now() {
            const g = open()
            wait(50)
            fill(g.state, 3)
            g.state.ready = true
            const strip = findChild(g.page, "gridStrip")
            tryCompare(strip, "contentX", 600)
            verify(!findChild(g.page, "noEpgForPlaylist").visible)
        }
        function test_rows_after_a_first_build_without_any_do_not_scroll_it() {
            const g = open()
            g.state.ready = true
            wait(50)
            fill(g.state, 3)
            wait(50)
            compare(findChild(g.page, "gridStrip").contentX, 0)
        }
    }
}
