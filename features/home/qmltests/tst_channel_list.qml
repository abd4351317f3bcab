import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Testing

// The grouped channel list on the real model: which rows show, what a click on a row
// asks of the home, and that only the rows on screen are built.
Item {
    id: root
    width: 480
    height: 600

    ChannelListFixture { id: fixture }

    ChannelList {
        id: list
        anchors.fill: parent
        model: fixture.model
        homeState: fixture
    }

    TestCase {
        name: "ChannelList"
        when: windowShown

        function init() {
            fixture.reset()
            list.positionViewAtBeginning()
        }
        // The rows the view has built now (pooled ones are not among them).
        function built() {
            const out = []
            for (let i = 0; i < list.count; ++i) {
                const item = list.itemAtIndex(i)
                if (item) out.push(item)
            }
            return out
        }
        function row(name) {
            const r = built().find(c => c.objectName === name)
            return r || findChild(built().find(c => findChild(c, name)), name)
        }
        function shownRows() {
            return built().filter(c => c.y + c.height > list.contentY && c.y < list.contentY + list.height)
                          .map(c => c.objectName).sort()
        }
        function toggle(key) {
            const before = list.count
            mouseClick(row("group_" + key))
            tryVerify(() => list.count !== before)
            list.forceLayout()
        }

        function test_rows_follow_the_open_group() {
            compare(shownRows(), ["group_News", "group_Sport"])
            toggle("News")
            compare(shownRows(), ["channel_n1", "channel_n2", "group_News", "group_Sport"])
            toggle("News")
            compare(shownRows(), ["group_News", "group_Sport"])
            compare(fixture.calls, ["toggle News", "toggle News"])
        }

        function test_only_rows_on_screen_are_built() {
            toggle("Sport")
            compare(list.count, 302)
            const sport = built().filter(c => c.objectName.startsWith("channel_s")).length
            verify(sport > 0)
            verify(sport < 40, "built " + sport + " of 300 rows")
        }

        function test_clicks_reach_the_home() {
            toggle("News")
            mouseClick(row("channel_n2"))
            mouseClick(row("star_n1"))
            compare(fixture.calls.slice(-2), ["play n2", "favorite n1"])
            compare(row("star_n1").iconName, "star")
            compare(row("star_n2").iconName, "star_border")
        }

        function test_keys_open_and_play() {
            list.forceActiveFocus()
            list.currentIndex = 0
            keyClick(Qt.Key_Return)
            tryCompare(list, "count", 4)
            list.forceLayout()
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Return)
            compare(fixture.calls[fixture.calls.length - 1], "play n1")
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Space)
            tryCompare(list, "count", 2)
        }
    }
}
