import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Testing

// The search page's field: focused when the page opens, the hint for short texts, and
// the clear button that shows only while there is text.
Item {
    id: root
    width: 640
    height: 480

    Navigator { id: nav }
    Component { id: under; Item { property QtObject navigator; property var routeProps; property int routeKey } }
    Component { id: searchPage; GlobalSearchScreen {} }
    NavigatorView {
        id: view
        anchors.fill: parent
        navigator: nav
        pages: ({ home: under, search: searchPage })
    }

    TestCase {
        name: "GlobalSearch"
        when: windowShown

        function initTestCase() { nav.push("home") }
        function init() {
            while (nav.pop()) {}  // back to the home, which stays
            nav.push("search")
            tryVerify(() => findChild(view, "globalSearchField") !== null)
        }
        function field() { return findChild(view, "globalSearchField") }
        function hint() { return findChild(view, "globalSearchHint") }
        function clear() { return findChild(view, "globalSearchClear") }

        function test_the_field_has_the_keyboard_and_short_texts_ask_for_more() {
            tryVerify(() => field().activeFocus)
            compare(hint().text, "Type at least 2 letters")
            verify(!clear().visible)
            keyClick("a")
            compare(field().text, "a")
            compare(hint().text, "Type at least 2 letters")
            verify(clear().visible)
            keyClick("b")
            compare(hint().text, "No results")
        }
        function test_clear_empties_the_field_and_keeps_the_keyboard_there() {
            tryVerify(() => field().activeFocus)
            keyClick("x")
            keyClick("y")
            mouseClick(clear())
            compare(field().text, "")
            verify(!clear().visible)
            compare(hint().text, "Type at least 2 letters")
            verify(field().activeFocus)
        }
    }
}
