import QtQuick
import QtQuick.Layouts
import QtTest
import Oskelu.App
import Oskelu.Tv
import Oskelu.Testing

// Directional focus traversal on laid-out TV buttons, and the buttons' key rule: OK acts
// once on its key-down, however long it is held; arrows go on to the traversal.
Item {
    id: root
    width: 1000
    height: 600
    property int activations: 0
    property string lastActivated
    property int keysBeyondTheScope: 0

    Keys.onPressed: (e) => root.keysBeyondTheScope++

    TvFocusRoot {
        id: scope
        width: 700
        height: parent.height
        focus: true

        Grid {
            x: 40
            y: 40
            columns: 3
            spacing: 24
            Repeater {
                id: grid
                model: 6
                TvButton {
                    required property int index
                    objectName: "b" + index
                    text: "Button " + index
                    autofocus: index === 0
                    width: 180
                    height: 56
                    onActivated: {
                        root.activations++
                        root.lastActivated = objectName
                    }
                }
            }
        }
        // A wide control below the grid, and one that is hidden.
        TvPillButton {
            id: pill
            objectName: "pill"
            x: 40
            y: 260
            width: 588
            text: "Save"
            onActivated: {
                root.activations++
                root.lastActivated = objectName
            }
        }
        TvButton {
            objectName: "hidden"
            autofocus: false
            visible: false
            x: 40
            y: 360
            text: "Hidden"
        }
    }
    // Beside the scope: never reached from inside it.
    TvButton {
        id: outside
        objectName: "outside"
        autofocus: false
        x: 760
        y: 40
        text: "Outside"
    }

    // A form in a scope of its own whose middle control appears on demand.
    TvFocusRoot {
        x: 720
        y: 200
        width: 260
        height: 300
        ColumnLayout {
            width: parent.width
            spacing: 12
            TvButton { id: top; objectName: "top"; autofocus: false; Layout.fillWidth: true; text: "Top" }
            TvButton { id: middle; objectName: "middle"; autofocus: false; visible: false; Layout.fillWidth: true; text: "Middle" }
            TvButton { id: bottom; objectName: "bottom"; autofocus: false; Layout.fillWidth: true; text: "Bottom" }
        }
    }

    // A page whose one button without `autofocus: false` takes the focus.
    Component {
        id: page
        FocusScope {
            width: 400
            height: 200
            TvButton { objectName: "first"; autofocus: false; text: "First" }
            TvButton { objectName: "second"; x: 200; text: "Second" }
        }
    }

    TestCase {
        name: "TvFocus"
        when: windowShown

        function button(i) { return grid.itemAt(i) }
        function focusOn(item) {
            item.forceActiveFocus()
            tryVerify(() => item.activeFocus)
        }
        function init() {
            root.activations = 0
            root.lastActivated = ""
            root.keysBeyondTheScope = 0
            pill.busy = false
            for (let i = 0; i < 6; ++i) button(i).enabled = true
            focusOn(button(0))
        }

        function test_the_autofocus_button_holds_the_focus_when_its_page_is_shown() {
            const shown = createTemporaryObject(page, root, { x: 0, y: 400 })
            shown.forceActiveFocus()
            const second = findChild(shown, "second")
            tryVerify(() => second.activeFocus)
            tryVerify(() => second.scale > 1, 2000, "focused buttons are enlarged")
            verify(findChild(shown, "first").scale === 1)
        }

        function test_arrows_move_to_the_neighbour_that_way_data() {
            return [
                { tag: "right", from: 0, key: Qt.Key_Right, to: "b1" },
                { tag: "left", from: 2, key: Qt.Key_Left, to: "b1" },
                { tag: "down", from: 1, key: Qt.Key_Down, to: "b4" },
                { tag: "up", from: 5, key: Qt.Key_Up, to: "b2" },
                { tag: "down to the wide control", from: 4, key: Qt.Key_Down, to: "pill" },
                { tag: "right stops at the edge of the scope", from: 2, key: Qt.Key_Right, to: "b2" },
                { tag: "up stops at the top", from: 0, key: Qt.Key_Up, to: "b0" },
            ]
        }
        function test_arrows_move_to_the_neighbour_that_way(data) {
            focusOn(button(data.from))
            keyClick(data.key)
            tryVerify(() => root.Window.activeFocusItem && root.Window.activeFocusItem.objectName === data.to)
            compare(root.activations, 0)
        }

        function test_up_from_the_wide_control_takes_the_one_above_its_middle() {
            focusOn(pill)
            keyClick(Qt.Key_Up)
            tryVerify(() => button(4).activeFocus)
        }

        function test_a_control_just_shown_is_reached_before_the_next_frame() {
            middle.visible = false
            focusOn(top)
            waitForRendering(top)
            // Its layout places it on the next frame; the key comes first.
            middle.visible = true
            keyClick(Qt.Key_Down)
            verify(middle.activeFocus, "the layout was brought up to date for the move")
            keyClick(Qt.Key_Down)
            verify(bottom.activeFocus)
        }

        function test_a_disabled_control_is_passed_over() {
            button(1).enabled = false
            keyClick(Qt.Key_Right)
            tryVerify(() => button(2).activeFocus)
        }

        function test_an_arrow_with_nowhere_to_go_goes_on_to_the_enclosing_items() {
            focusOn(button(2))
            keyClick(Qt.Key_Right)
            compare(root.keysBeyondTheScope, 1)
            verify(button(2).activeFocus)
            keyClick(Qt.Key_Left)
            compare(root.keysBeyondTheScope, 1)
        }

        function test_held_ok_acts_once_on_its_key_down_data() {
            return [
                { tag: "select", key: Qt.Key_Select },
                { tag: "enter", key: Qt.Key_Return },
                { tag: "keypad enter", key: Qt.Key_Enter },
            ]
        }
        function test_held_ok_acts_once_on_its_key_down(data) {
            KeyDriver.hold(button(0), data.key, 12)
            compare(root.activations, 1)
            compare(root.lastActivated, "b0")
            KeyDriver.press(button(0), data.key)
            compare(root.activations, 2)
            KeyDriver.release(button(0), data.key)
            compare(root.activations, 2)
        }

        function test_a_tap_acts_and_leaves_the_focus() {
            mouseClick(button(4))
            compare(root.lastActivated, "b4")
            verify(button(0).activeFocus)
        }

        function test_a_busy_pill_takes_ok_and_does_nothing() {
            focusOn(pill)
            pill.busy = true
            keyClick(Qt.Key_Select)
            compare(root.activations, 0)
            compare(root.keysBeyondTheScope, 0)
            pill.busy = false
            keyClick(Qt.Key_Select)
            compare(root.lastActivated, "pill")
        }

        function test_the_focus_look_follows_the_accent() {
            const a = TvLook.focusBorder("#2e7d32"), b = TvLook.focusBorder("#c62828")
            verify(!Qt.colorEqual(a, b))
            verify(Qt.colorEqual(TvLook.focusBorder("#000000"), "#727272"))
        }
    }
}
