import QtQuick
import QtTest
import Oskelu.App

// The mini player's visibility rule: shown while something plays, hidden while the
// full player page is open, and a tap asks for the page rather than stopping.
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
        function miniPlayerPosition(w, h) { return Qt.point(w - 196, h - 124) }
        function openFullPlayer() { calls = calls.concat(["open"]); fullPlayerOpen = true }
        function stopPlayback() { calls = calls.concat(["stop"]); playing = false }
        function dragMiniPlayer(dx, dy, w, h) {}
        function releaseMiniPlayer(v) { return false }
    }

    MiniPlayer {
        id: mini
        state: state
        areaWidth: root.width
        areaHeight: root.height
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

        function test_tap_opens_the_page_and_hides() {
            state.playing = true
            compare(findChild(mini, "miniPlayerTitle").text, "Alpha News")
            mouseClick(findChild(mini, "miniPlayerCard"), 40, 40)
            compare(state.calls, ["open"])
            verify(!mini.visible)
            state.fullPlayerOpen = false
            verify(mini.visible)
            compare(mini.x, root.width - 196)
            mouseClick(findChild(mini, "miniPlayerClose"))
            compare(state.calls, ["open", "stop"])
            verify(!mini.visible)
        }
    }
}
