import QtQuick
import QtTest
import Oskelu.App

// The mini player's visibility rule and what the card does with the home's answers: it
// sits where the state puts it for the area it was given, a tap asks for the page, the
// close button stops and opens nothing.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: state
        property bool playing: false
        property bool fullPlayerOpen: false
        property string playingTitle: "Alpha News"
        property var calls: []
        property var asked: []
        // Somewhere no card would land by itself.
        function miniPlayerPosition(w, h) { asked = [w, h]; return Qt.point(w / 3, h / 5) }
        function openFullPlayer() { calls = calls.concat(["open"]); fullPlayerOpen = true }
        function stopPlayback() { calls = calls.concat(["stop"]); playing = false }
        function dragMiniPlayer(dx, dy, w, h) {}
        function releaseMiniPlayer(v) { return false }
    }

    MiniPlayer {
        id: mini
        state: state
        areaWidth: 640
        areaHeight: 420
    }

    TestCase {
        name: "MiniPlayer"
        when: windowShown

        function init() {
            state.calls = []
            state.playing = false
            state.fullPlayerOpen = false
        }

        function test_visibility_data() {
            return [
                { tag: "nothing playing", playing: false, full: false, shown: false },
                { tag: "playing", playing: true, full: false, shown: true },
                { tag: "player page open", playing: true, full: true, shown: false },
            ]
        }
        function test_visibility(data) {
            state.playing = data.playing
            state.fullPlayerOpen = data.full
            compare(mini.visible, data.shown)
            compare(findChild(mini, "miniPlayerSurface").active, data.shown)
        }

        function test_the_card_sits_where_the_state_says_for_its_area() {
            state.playing = true
            compare(state.asked, [640, 420])
            compare(mini.x, 640 / 3)
            compare(mini.y, 420 / 5)
            compare(mini.width, 180)
            compare(mini.height, 108)
        }

        function test_the_close_button_is_a_dark_circle_in_the_corner() {
            state.playing = true
            const close = findChild(mini, "miniPlayerClose")
            compare(close.width, 44)
            compare(close.height, 44)
            const circle = findChild(mini, "miniPlayerCloseCircle")
            const at = circle.mapToItem(mini, 0, 0)
            compare(at.x + circle.width, mini.width - 4)
            compare(at.y, 4)
            verify(circle.color.a > 0.8 && circle.color.r < 0.1)
        }

        function test_tap_opens_the_page_and_close_stops_without_opening() {
            state.playing = true
            compare(findChild(mini, "miniPlayerTitle").text, "Alpha News")
            mouseClick(findChild(mini, "miniPlayerCard"), 40, 60)
            compare(state.calls, ["open"])
            verify(!mini.visible)
            state.fullPlayerOpen = false
            verify(mini.visible)
            mouseClick(findChild(mini, "miniPlayerClose"))
            compare(state.calls, ["open", "stop"])
            verify(!mini.visible)
        }
    }
}
