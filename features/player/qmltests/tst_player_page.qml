import QtQuick
import QtQuick.Controls.Basic
import QtTest
import Oskelu.App

// What only the view can get wrong: a tap is told from a double tap, a pan reaches the
// state with its positions and its fling speed, the zap buttons follow the controls,
// and the keys reach the state.
Item {
    id: root
    width: 1000
    height: 600

    QtObject {
        id: screen
        property string title: "Alpha"
        property bool live: true
        property bool favorite: false
        property var program: ({})
        property bool controlsVisible: true
        property bool windowFullscreen: false
        property var window: null
        property bool guideAvailable: false
        property bool itemInPlayer: true
        property bool ownPicture: false
        property bool recording: false
        property bool sleepSet: false
        property string sleepChip: ""
        property string sleepHeading: ""
        property int sleepMinutes: 0
        property string seekBadge: ""
        property bool showVolume: false
        property bool showBrightness: false
        property real indicatorVolume: 0
        property real indicatorBrightness: 0.5
        property real brightness: 0.5
        property bool scrubbing: false
        property bool scrubForward: true
        property string scrubText: ""
        property var calls: []
        property var moves: []
        property real velocity: 0
        function record(c) { calls = calls.concat([c]) }
        function start() {}
        function setVideoPlaying(p) {}
        function setPictureOut(p) {}
        function toggleControls() { record("toggle") }
        function doubleTap(x, w) { record("doubleTap " + Math.round(x)) }
        function panStart(x, y, v) { moves = [[x, y]]; record("panStart") }
        function panUpdate(x, y, w, h) { moves = moves.concat([[x, y]]) }
        function panEnd(vx) { velocity = vx; record("panEnd") }
        function zapDelta(d) { record("zap " + d) }
        function key(k) { record("key " + k); return k === Qt.Key_F }
        function back() { record("back") }
        function formatSeconds(s) { return "" }
        function hideControlsAfterDelay() {}
    }
    QtObject {
        id: home
        function newPlayerScreen(page, key, props) { return screen }
    }

    PlayerPage {
        id: page
        anchors.fill: parent
        home: home
    }

    TestCase {
        name: "PlayerPage"
        when: windowShown

        function init() {
            screen.calls = []
            screen.live = true
            screen.controlsVisible = true
            screen.itemInPlayer = true
            page.forceActiveFocus()
        }
        function gestures() { return findChild(page, "playerGestures") }

        function test_a_tap_toggles_after_the_double_tap_window() {
            mouseClick(gestures(), 500, 300)
            compare(screen.calls, ["panStart", "panEnd"])
            tryCompare(screen, "calls", ["panStart", "panEnd", "toggle"])
        }

        function test_a_double_tap_seeks_and_does_not_toggle() {
            mouseClick(gestures(), 100, 300)
            mouseClick(gestures(), 100, 300)
            verify(screen.calls.indexOf("doubleTap 100") >= 0)
            wait(400)
            verify(screen.calls.indexOf("toggle") < 0)
        }

        function test_a_quick_swipe_is_a_fling_and_a_held_drag_is_not_data() {
            return [
                { tag: "quick swipe left", dx: -200, hold: 0, fling: true },
                { tag: "slow drag then still", dx: 100, hold: 200, fling: false },
            ]
        }
        function test_a_quick_swipe_is_a_fling_and_a_held_drag_is_not(data) {
            const area = gestures()
            mousePress(area, 500, 300)
            for (let i = 1; i <= 5; ++i) mouseMove(area, 500 + data.dx * i / 5, 300, 16)
            if (data.hold > 0) wait(data.hold)
            mouseRelease(area, 500 + data.dx, 300)
            compare(screen.moves[0], [500, 300])
            compare(screen.moves[screen.moves.length - 1], [500 + data.dx, 300])
            if (data.fling) {
                verify(screen.velocity < -250, "velocity " + screen.velocity)
            } else {
                compare(screen.velocity, 0)
            }
            wait(300)
            verify(screen.calls.indexOf("toggle") < 0, "a pan is no tap")
        }

        function test_zap_buttons_follow_the_controls_on_live_pages() {
            const zap = findChild(page, "playerZap")
            verify(zap.visible)
            mouseClick(findChild(page, "zapDown"))
            compare(screen.calls, ["zap 1"])
            screen.controlsVisible = false
            verify(!zap.visible)
            screen.controlsVisible = true
            screen.live = false
            verify(!zap.visible)
        }

        function test_the_seek_badge_shows_on_the_side_it_jumped_data() {
            return [
                { tag: "back", badge: "-10s", left: true },
                { tag: "forward", badge: "+10s", left: false },
            ]
        }
        function test_the_seek_badge_shows_on_the_side_it_jumped(data) {
            screen.seekBadge = data.badge
            const badge = findChild(page, "seekBadge")
            verify(badge.visible)
            const at = badge.mapToItem(page, 0, 0)
            if (data.left) {
                compare(at.x, 32)
            } else {
                compare(at.x + badge.width, page.width - 32)
            }
            fuzzyCompare(at.y + badge.height / 2, page.height / 2, 1)
            screen.seekBadge = ""
            verify(!badge.visible)
        }

        function test_the_more_tooltip_stays_off_the_menu_it_opened() {
            const more = findChild(page, "playerMore")
            mouseMove(more, more.width / 2, more.height / 2)
            mouseClick(more)
            const menu = findChild(page, "playerMenu")
            tryCompare(menu, "opened", true)
            verify(!more.ToolTip.visible, "the tooltip would cover the menu")
            keyClick(Qt.Key_Escape)
            tryCompare(menu, "opened", false)
        }

        function test_no_tooltip_over_buttons_faded_out_with_the_controls() {
            const cast = findChild(page, "playerCast")
            mouseMove(cast, cast.width / 2, cast.height / 2)
            tryCompare(cast.ToolTip, "visible", true)
            screen.controlsVisible = false
            tryCompare(cast.ToolTip, "visible", false)
            for (const name of ["playerPageClose", "playerFavorite", "playerMore", "playerSubtitles", "playerAudio"])
                verify(findChild(page, name).tipHidden, name)
            screen.controlsVisible = true
            verify(!cast.tipHidden)
            mouseMove(root, 500, 300)
        }

        // Until the page's own picture is out (a film's resume question over a live
        // channel, the moment before the film's first picture) the picture is covered
        // whole; after it, the brightness gesture only dims.
        function test_the_picture_is_covered_until_the_pages_own_picture_is_out() {
            const cover = findChild(page, "playerPageCover")
            compare(cover.opacity, 1)
            screen.brightness = 0.25
            compare(cover.opacity, 1)
            screen.ownPicture = true
            compare(cover.opacity, 0.4)
            screen.brightness = 0.5
            compare(cover.opacity, 0)
            screen.ownPicture = false
        }

        function test_keys_reach_the_state_and_escape_closes_outside_full_screen() {
            keyClick(Qt.Key_F)
            compare(screen.calls, ["key " + Qt.Key_F])
            keyClick(Qt.Key_Escape)
            compare(screen.calls, ["key " + Qt.Key_F, "key " + Qt.Key_Escape, "back"])
        }
    }
}
