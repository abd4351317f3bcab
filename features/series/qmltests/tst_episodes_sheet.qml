import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Testing

// The episodes sheet as a route over a page: its share of the height, the handle's
// drag, and what closes it.
Item {
    id: root
    width: 640
    height: 600

    Navigator { id: nav }
    Component { id: under; Item { property QtObject navigator; property var routeProps; property int routeKey } }
    Component { id: sheetPage; EpisodesSheet {} }
    NavigatorView {
        id: view
        anchors.fill: parent
        navigator: nav
        pages: ({ home: under, seriesDetails: sheetPage })
    }

    TestCase {
        name: "EpisodesSheet"
        when: windowShown

        function initTestCase() { nav.push("home") }
        function init() {
            while (nav.pop()) {}  // back to the home, which stays
            nav.push("seriesDetails", { seriesId: "10" }, false)
            tryVerify(() => sheet() !== null)
        }
        function sheet() { return findChild(view, "episodesSheet") }
        function panel() { return findChild(sheet(), "episodesPanel") }

        function test_opens_at_seven_tenths_and_drags_up_to_nineteen_twentieths() {
            compare(panel().height, Math.round(root.height * 0.7))
            const top = panel().mapToItem(root, panel().width / 2, 10)
            mouseDrag(root, top.x, top.y, 0, -120)
            verify(panel().height > Math.round(root.height * 0.7))
            mouseDrag(root, top.x, top.y - 120, 0, -500)
            compare(panel().height, Math.round(root.height * 0.95))
        }
        function test_a_tap_outside_or_escape_closes_it_and_a_tap_inside_does_not() {
            mouseClick(panel())
            verify(nav.isOpen("seriesDetails"))
            mouseClick(root, 10, 10)
            tryVerify(() => !nav.isOpen("seriesDetails"))
            nav.push("seriesDetails", { seriesId: "10" }, false)
            tryVerify(() => sheet() !== null && sheet().activeFocus)
            keyClick(Qt.Key_Escape)
            tryVerify(() => !nav.isOpen("seriesDetails"))
            verify(nav.isOpen("home"))
        }
        function test_without_the_window_services_it_waits_without_rows() {
            compare(findChild(sheet(), "episodeList").count, 0)
            verify(!findChild(sheet(), "noEpisodes").visible)
        }
    }
}
