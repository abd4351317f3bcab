import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv
import Oskelu.Testing

// The ten-foot snack bar's action is reached by keys: a bar with an action takes the
// focus onto it, OK runs it, an arrow or Back hands the focus back (held keys go nowhere),
// and the focus comes back when the bar goes. A bar without an action, or one that may
// not take the focus, leaves it where it is. A bar that goes fades out with its words.
Item {
    id: root
    width: 1000
    height: 600
    property int keysBeyond: 0
    Keys.onPressed: (e) => root.keysBeyond++

    QtObject {
        id: queue
        property bool showing
        property string text
        property int kind: 2
        property string actionLabel
        property int actions: 0
        signal currentChanged()
        onShowingChanged: currentChanged()
        function triggerAction() {
            actions++
            showing = false
        }
    }

    TvFocusRoot {
        id: page
        anchors.fill: parent
        focus: true
        TvButton { id: button; objectName: "pageButton"; x: 40; y: 40; text: "On the page" }
    }
    TvSnackBarHost {
        id: host
        queue: queue
    }

    TestCase {
        name: "TvSnackBar"
        when: windowShown

        function action() { return findChild(host, "snackBarActionButton") }
        function show(label) {
            queue.text = "Failed to load the list."
            queue.actionLabel = label
            queue.showing = true
        }
        function init() {
            queue.showing = false
            queue.actions = 0
            host.canTakeFocus = true
            root.keysBeyond = 0
            button.forceActiveFocus()
            tryVerify(() => button.activeFocus)
        }

        function test_ok_on_the_action_runs_it_and_the_focus_comes_back() {
            show("Try again")
            tryVerify(() => action().activeFocus)
            verify(action().focused)
            // Repeats (of a key held since before the bar came) stay on it.
            KeyDriver.press(action(), Qt.Key_Left, true)
            KeyDriver.press(action(), Qt.Key_Down, true)
            verify(action().activeFocus)
            // A press of an arrow hands the focus back, and goes no further.
            keyClick(Qt.Key_Down)
            tryVerify(() => button.activeFocus)
            compare(root.keysBeyond, 0)
            compare(queue.actions, 0)
            verify(host.visible)
            // The same bar does not take it again; a new one does, and OK runs it.
            queue.showing = false
            show("Try again")
            tryVerify(() => action().activeFocus)
            keyClick(Qt.Key_Return)
            compare(queue.actions, 1)
            tryVerify(() => button.activeFocus)
        }

        function test_back_hands_the_focus_back_and_the_bar_stays() {
            show("Try again")
            tryVerify(() => action().activeFocus)
            keyClick(Qt.Key_Escape)
            tryVerify(() => button.activeFocus)
            compare(queue.actions, 0)
            compare(root.keysBeyond, 0)
        }

        function test_the_focus_comes_back_when_the_bar_goes() {
            show("Try again")
            tryVerify(() => action().activeFocus)
            queue.showing = false
            tryVerify(() => button.activeFocus)
        }

        function test_a_bar_fades_out_with_its_words_and_colour() {
            show("")
            const bar = findChild(host, "snackBar")
            tryVerify(() => bar.opacity === 1)
            const colour = bar.color
            // As the window's queue does: nothing current, so no text and no kind.
            queue.showing = false
            queue.text = ""
            queue.kind = 0
            queue.currentChanged()
            verify(bar.visible, "still fading out")
            compare(findChild(host, "snackBarText").text, "Failed to load the list.")
            compare(bar.color, colour)
            tryVerify(() => !bar.visible)
            queue.kind = 2
        }

        function test_bars_that_do_not_take_the_focus_data() {
            return [
                { tag: "without an action", label: "", allowed: true },
                { tag: "while something keeps the keys", label: "Try again", allowed: false },
            ]
        }
        function test_bars_that_do_not_take_the_focus(data) {
            host.canTakeFocus = data.allowed
            show(data.label)
            wait(50)
            verify(button.activeFocus)
            verify(!action().activeFocus)
        }
    }
}
