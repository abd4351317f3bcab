import QtQuick
import QtTest
import Oskelu.App

// The parental PIN dialogs: the first field has the keyboard when they open, a click
// outside never closes them, Esc cancels, a wrong PIN clears the field and says so.
Item {
    id: root
    width: 800
    height: 600

    // What the dialogs ask of the window's services; the rules themselves are tested
    // with the services.
    QtObject {
        id: windowServices
        function checkPin(typed) { return typed === "1234" }
        function pinSetupError(pin, again) { return pin === again ? "" : "mismatch" }
    }

    Component { id: pinDialog; PinDialog { services: windowServices } }
    Component { id: setupDialog; PinSetupDialog { services: windowServices } }
    Component {
        id: dismissibleDialog
        ConfirmDialog { props: ({ title: "Delete?", body: "", confirm: "Delete", cancel: "Cancel", dismissible: true }) }
    }

    SignalSpy { id: answers; signalName: "done" }

    TestCase {
        name: "PinDialogs"
        when: windowShown

        function open(component) {
            const dialog = createTemporaryObject(component, root)
            answers.clear()
            answers.target = dialog
            dialog.open()
            tryVerify(() => dialog.opened)
            return dialog
        }
        function typeText(text) {
            for (const c of text) keyClick(c)
        }

        function test_first_field_has_the_keyboard_data() {
            return [
                { tag: "check", component: pinDialog, field: "pinFieldInput" },
                { tag: "set-up", component: setupDialog, field: "pinSetupFieldInput" },
            ]
        }
        function test_first_field_has_the_keyboard(data) {
            const dialog = open(data.component)
            tryVerify(() => findChild(dialog.contentItem, data.field).activeFocus)
        }

        function test_outside_click_keeps_it_and_escape_cancels_data() {
            return [
                { tag: "check", component: pinDialog, cancelled: false },
                { tag: "set-up", component: setupDialog, cancelled: undefined },
            ]
        }
        function test_outside_click_keeps_it_and_escape_cancels(data) {
            const dialog = open(data.component)
            mouseClick(root, 10, 10)
            wait(50)
            verify(dialog.visible)
            compare(answers.count, 0)
            keyClick(Qt.Key_Escape)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], data.cancelled)
        }

        function test_a_dismissible_dialog_closes_on_an_outside_click_as_its_cancel() {
            const dialog = open(dismissibleDialog)
            mouseClick(root, 10, 10)
            tryCompare(answers, "count", 1)
            verify(!answers.signalArguments[0][0])
        }

        function test_wrong_pin_clears_and_says_so() {
            const dialog = open(pinDialog)
            const field = findChild(dialog.contentItem, "pinFieldInput")
            tryVerify(() => field.activeFocus)
            typeText("12345")
            compare(field.text, "1234", "at most four characters")
            field.text = "9999"
            keyClick(Qt.Key_Return)
            compare(field.text, "")
            verify(dialog.errorText.length > 0)
            compare(answers.count, 0)
            typeText("1")
            compare(dialog.errorText, "")
            typeText("234")
            keyClick(Qt.Key_Return)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], true)
        }

        function test_set_up_answers_the_new_pin() {
            const dialog = open(setupDialog)
            tryVerify(() => findChild(dialog.contentItem, "pinSetupFieldInput").activeFocus)
            typeText("1234")
            keyClick(Qt.Key_Tab)
            typeText("1243")
            keyClick(Qt.Key_Return)
            compare(dialog.errorText, "mismatch")
            compare(answers.count, 0)
            findChild(dialog.contentItem, "pinConfirmFieldInput").text = "1234"
            keyClick(Qt.Key_Return)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], "1234")
        }
    }
}
