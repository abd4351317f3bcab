import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv
import Oskelu.Testing

// The colour and language pickers and the sort dialog as real popups over a page: they
// take the focus, no key reaches the page, the check marks stand where they belong, and
// OK or Back answers.
Item {
    id: root
    width: 1280
    height: 720

    Item {
        id: page
        anchors.fill: parent
        focus: true
        property int keys: 0
        Keys.onPressed: (e) => page.keys++
        Keys.onReleased: (e) => page.keys++
    }

    Component { id: colorDialog; TvColorPickerDialog {} }
    Component { id: languageDialog; TvLanguageDialog {} }
    Component { id: sortDialog; TvSortDialog {} }

    SignalSpy { id: answers; signalName: "done" }

    TestCase {
        name: "TvSettingsDialogs"
        when: windowShown

        function open(component, props) {
            page.forceActiveFocus()
            page.keys = 0
            const dialog = createTemporaryObject(component, root, { props: props })
            answers.clear()
            answers.target = dialog
            dialog.open()
            tryVerify(() => dialog.opened)
            return dialog
        }
        function checked(dialog, prefix, count) {
            const out = []
            for (let i = 0; i < count; ++i) {
                const cell = findChild(dialog.contentItem, prefix + i)
                if (cell.current || cell.selected) out.push(i)
            }
            return out
        }

        function test_colourGrid() {
            const dialog = open(colorDialog, { current: "#C62828" })
            compare(checked(dialog, "tvColor_", 12), [6])
            verify(findChild(dialog.contentItem, "tvColor_6").focused)
            keyClick(Qt.Key_Down)
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Right)
            verify(findChild(dialog.contentItem, "tvColor_11").focused)
            keyClick(Qt.Key_5)
            keyClick(Qt.Key_Select)
            tryCompare(answers, "count", 1)
            compare(Qt.colorEqual(answers.signalArguments[0][0], "#4E342E"), true)
            compare(page.keys, 0)
        }

        function test_unknownColourChecksNothing() {
            const dialog = open(colorDialog, { current: "#010203" })
            compare(checked(dialog, "tvColor_", 12), [])
            verify(findChild(dialog.contentItem, "tvColor_0").focused)
            keyClick(Qt.Key_Escape)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], undefined)
            compare(page.keys, 0)
        }

        function test_languageList() {
            const dialog = open(languageDialog, { current: "" })
            const first = findChild(dialog.contentItem, "tvLanguage_0")
            verify(first.focused)
            for (let i = 0; i < 5; ++i) KeyDriver.press(first, Qt.Key_Down, i > 0)
            KeyDriver.release(first, Qt.Key_Down)
            verify(findChild(dialog.contentItem, "tvLanguage_5").focused)
            keyClick(Qt.Key_Return)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], "de")
            compare(page.keys, 0)
        }

        function focusedFrameIn(item) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (String(child).startsWith("TvFocusFrame") && child.focused) return child
                const inner = focusedFrameIn(child)
                if (inner) return inner
            }
            return null
        }
        // What a clipping item above the frame cuts of it and its glow ("" when nothing).
        function cutOf(frame) {
            const reach = TvLook.glowBlur + TvLook.glowSpread
            for (let clipper = frame.parent; clipper; clipper = clipper.parent) {
                if (!clipper.clip) continue
                const r = frame.mapToItem(clipper, -reach, -reach, frame.width + 2 * reach, frame.height + 2 * reach)
                if (r.x < -0.5 || r.y < -0.5 || r.x + r.width > clipper.width + 0.5 || r.y + r.height > clipper.height + 0.5)
                    return clipper + " cuts " + JSON.stringify(r) + " to " + clipper.width + "x" + clipper.height
            }
            return ""
        }

        // The focused row's look is whole inside the clipped list, at its top and at its end.
        function test_languageListKeepsTheFocusedRowWhole() {
            const dialog = open(languageDialog, { current: "" })
            const first = findChild(dialog.contentItem, "tvLanguage_0")
            tryVerify(() => focusedFrameIn(first) !== null)
            compare(cutOf(focusedFrameIn(first)), "")
            for (let i = 0; i < 16; ++i) keyClick(Qt.Key_Down)
            // The list scrolls there in an animation: the last row may not exist yet.
            const lastFrame = () => {
                const last = findChild(dialog.contentItem, "tvLanguage_16")
                return last ? focusedFrameIn(last) : null
            }
            tryVerify(() => lastFrame() !== null && cutOf(lastFrame()) === "", 3000, "the last row is not focused whole")
            compare(cutOf(lastFrame()), "")
            keyClick(Qt.Key_Escape)
        }

        function test_sortStartsOnTheCurrentOrder() {
            const dialog = open(sortDialog, { current: 3 })
            compare(checked(dialog, "tvSort_", 5), [3])
            verify(findChild(dialog.contentItem, "tvSort_3").focused)
            keyClick(Qt.Key_Up)
            keyClick(Qt.Key_Select)
            tryCompare(answers, "count", 1)
            compare(answers.signalArguments[0][0], 2)
        }
    }
}
