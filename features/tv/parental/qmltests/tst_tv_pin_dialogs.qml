import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv
import Oskelu.Testing

// The ten-foot parental dialogs as real popups over a page: they take the focus, every
// key stays in them, the keypad is walked with the arrows, and Back answers their cancel.
Item {
    id: root
    width: 1280
    height: 720

    // The page beneath, holding the focus until a dialog opens.
    Item {
        id: page
        anchors.fill: parent
        focus: true
        property int keys: 0
        Keys.onPressed: (e) => page.keys++
        Keys.onReleased: (e) => page.keys++
    }

    Component { id: pinDialog; TvPinDialog {} }
    Component { id: setupDialog; TvPinSetupDialog {} }
    Component { id: choiceDialog; TvParentalChoiceDialog {} }
    Component {
        id: questionDialog
        TvChoiceDialog {
            props: ({ title: "Remove playlist", body: "Remove \"News\"?", focus: 1,
                      buttons: [{ label: "Cancel", value: false }, { label: "Remove", value: true, style: "danger", icon: "delete" }] })
        }
    }

    SignalSpy { id: answers; signalName: "done" }

    TestCase {
        name: "TvPinDialogs"
        when: windowShown

        function open(component) {
            page.forceActiveFocus()
            page.keys = 0
            const dialog = createTemporaryObject(component, root)
            answers.clear()
            answers.target = dialog
            dialog.open()
            tryVerify(() => dialog.opened)
            return dialog
        }
        function key(dialog, i) { return findChild(dialog.contentItem, "pinKey_" + i) }
        function focusedKey(dialog) {
            for (let i = 0; i < 12; ++i) if (key(dialog, i).focused) return i
            return -1
        }
        // Walks to each key with the arrows and presses OK, as with a remote.
        function typeOnPad(dialog, labels) {
            for (const c of labels) {
                const target = c === "⌫" ? 9 : c === "✕" ? 11 : c === "0" ? 10 : Number(c) - 1
                while (Math.floor(focusedKey(dialog) / 3) > Math.floor(target / 3)) keyClick(Qt.Key_Up)
                while (Math.floor(focusedKey(dialog) / 3) < Math.floor(target / 3)) keyClick(Qt.Key_Down)
                while (focusedKey(dialog) % 3 > target % 3) keyClick(Qt.Key_Left)
                while (focusedKey(dialog) % 3 < target % 3) keyClick(Qt.Key_Right)
                compare(focusedKey(dialog), target)
                keyClick(Qt.Key_Select)
            }
        }
        function filledDots(dialog) {
            let n = 0
            for (let i = 0; i < 4; ++i) if (findChild(dialog.contentItem, "pinDot_" + i).filled) ++n
            return n
        }

        function test_the_pin_check_starts_on_zero_and_a_wrong_pin_clears_and_says_so() {
            const dialog = open(pinDialog)
            compare(focusedKey(dialog), 10)
            const message = findChild(dialog.contentItem, "pinMessage")
            const asked = message.text
            typeOnPad(dialog, "12")
            compare(filledDots(dialog), 2)
            // Without the window's services no PIN is right: it fails closed.
            typeOnPad(dialog, "34")
            compare(filledDots(dialog), 0)
            verify(message.text !== asked)
            typeOnPad(dialog, "5")
            compare(message.text, asked)
            compare(answers.count, 0)
            compare(page.keys, 0)
        }

        function test_every_key_stays_in_the_dialog_and_back_answers_its_cancel_data() {
            return [
                { tag: "check", component: pinDialog, cancelled: false },
                { tag: "set-up", component: setupDialog, cancelled: undefined },
                { tag: "choice", component: choiceDialog, cancelled: false },
            ]
        }
        function test_every_key_stays_in_the_dialog_and_back_answers_its_cancel(data) {
            const dialog = open(data.component)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_F4)
            KeyDriver.hold(dialog.contentItem, Qt.Key_Up, 3)
            mouseClick(root, 5, 5)
            wait(20)
            verify(dialog.visible, "an outside tap does not close it")
            compare(answers.count, 0)
            keyClick(Qt.Key_Back)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], data.cancelled)
            compare(page.keys, 0)
        }

        function test_escape_cancels_the_pin_check_like_go_back() {
            open(pinDialog)
            keyClick(Qt.Key_Escape)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], false)
        }

        function test_the_set_up_takes_the_pin_typed_twice() {
            const dialog = open(setupDialog)
            const title = findChild(dialog.contentItem, "pinSetupTitle")
            const first = title.text
            typeOnPad(dialog, "2580")
            verify(title.text !== first, "the confirmation step")
            typeOnPad(dialog, "2580")
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], "2580")
        }

        function test_the_choice_answers_yes_at_once_and_no_after_a_move() {
            let dialog = open(choiceDialog)
            verify(findChild(dialog.contentItem, "parentalYes").focused)
            keyClick(Qt.Key_Return)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], true)

            dialog = open(choiceDialog)
            keyClick(Qt.Key_Right)
            verify(findChild(dialog.contentItem, "parentalNo").focused)
            keyClick(Qt.Key_Select)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], false)
        }

        function test_a_tap_on_a_choice_answers_it() {
            const dialog = open(choiceDialog)
            mouseClick(findChild(dialog.contentItem, "parentalNo"))
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], false)
        }

        // The buttons side by side, in the order given: Left reaches the first, Right the second.
        function test_a_question_focuses_the_button_it_names_and_left_reaches_the_other() {
            const dialog = open(questionDialog)
            const cancel = findChild(dialog.contentItem, "tvChoice_0")
            const remove = findChild(dialog.contentItem, "tvChoice_1")
            tryVerify(() => remove.activeFocus)
            const a = cancel.mapToItem(null, 0, 0), b = remove.mapToItem(null, 0, 0)
            verify(a.x + cancel.width <= b.x, "side by side, the first on the left")
            compare(a.y, b.y)
            // The icon it was given, before its label; none where it was given none.
            const icon = findChild(remove, "tvPillIcon"), label = findChild(remove, "tvPillLabel")
            verify(icon.visible)
            verify(icon.mapToItem(null, 0, 0).x + icon.width <= label.mapToItem(null, 0, 0).x)
            verify(!findChild(cancel, "tvPillIcon").visible)
            keyClick(Qt.Key_Left)
            tryVerify(() => cancel.activeFocus)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Down)
            verify(cancel.activeFocus, "Up and Down lead nowhere")
            keyClick(Qt.Key_Right)
            tryVerify(() => remove.activeFocus)
            keyClick(Qt.Key_Select)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], true)
            compare(page.keys, 0)
        }
    }
}
