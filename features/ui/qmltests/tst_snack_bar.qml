import QtQuick
import QtTest
import Oskelu.App

// The snack bar fades out as the bar it was, text and colour, not as an empty one.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: queue
        property bool showing: false
        property string text: ""
        property int kind: 0
        property string actionLabel: ""
        signal currentChanged()
        function set(shown, text, kind) {
            queue.showing = shown
            queue.text = text
            queue.kind = kind
            queue.currentChanged()
        }
    }
    SnackBarHost { id: host; queue: queue }

    TestCase {
        name: "SnackBar"
        when: windowShown

        function test_a_bar_that_ends_fades_out_with_its_own_text_and_colour() {
            const bar = findChild(host, "snackBar")
            const text = findChild(host, "snackBarText")
            verify(!bar.visible)
            queue.set(true, "Recording saved", 1)
            tryCompare(bar, "opacity", 1)
            compare(text.text, "Recording saved")
            verify(Qt.colorEqual(bar.color, "#2e7d32"))
            queue.set(false, "", 0)
            verify(bar.visible, "still fading")
            compare(text.text, "Recording saved")
            verify(Qt.colorEqual(bar.color, "#2e7d32"), "still green")
            tryCompare(bar, "visible", false)
            // The next bar shows its own.
            queue.set(true, "Error", 2)
            compare(text.text, "Error")
            verify(Qt.colorEqual(bar.color, "#c62828"))
        }
    }
}
