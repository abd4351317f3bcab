import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// The ten-foot question's buttons show their whole labels in every language: equal
// shares of the usual width while the labels fit, a wider dialog when they do not.
Item {
    id: root
    width: 1280
    height: 720

    Component { id: question; TvChoiceDialog {} }

    TestCase {
        name: "TvChoiceDialog"
        when: windowShown

        function open(buttons) {
            const dialog = createTemporaryObject(question, root, {
                props: { title: "Tagesschau", body: "Alpha · 12:00 – 12:15", icon: "history", focus: 1, buttons: buttons }
            })
            dialog.open()
            tryVerify(() => dialog.opened)
            waitForRendering(root)
            return dialog
        }
        function labels(dialog) {
            const out = []
            for (let i = 0; i < dialog.buttonCount; ++i)
                out.push(findChild(findChild(dialog.contentItem, "tvChoice_" + i), "tvPillLabel"))
            return out
        }

        function test_every_label_whole_data() {
            return [
                { tag: "English", wide: false,
                  buttons: [{ label: "Live", value: "live" }, { label: "Watch from start", value: "start", icon: "replay", style: "primary" }] },
                { tag: "German", wide: true,
                  buttons: [{ label: "Live", value: "live" }, { label: "Von Anfang an ansehen", value: "start", icon: "replay", style: "primary" }] },
                { tag: "three long ones",  wide: true,
                  buttons: [{ label: "Abbrechen", value: 0 }, { label: "Aufnahme jetzt beenden", value: 1, icon: "stop" },
                            { label: "Weiter aufnehmen und später", value: 2, style: "primary" }] },
            ]
        }
        function test_every_label_whole(data) {
            const dialog = open(data.buttons)
            for (const label of labels(dialog)) {
                verify(!label.truncated, "\"" + label.text + "\" cut at " + label.width + " of " + label.implicitWidth)
                fuzzyCompare(label.width, label.implicitWidth, 0.5)
            }
            compare(dialog.width > 540, data.wide)
            verify(dialog.width <= root.width - 96)
            // Equal shares still.
            const first = findChild(dialog.contentItem, "tvChoice_0")
            for (let i = 1; i < dialog.buttonCount; ++i)
                fuzzyCompare(findChild(dialog.contentItem, "tvChoice_" + i).width, first.width, 1)
            // The focused one is the one asked for, and Left reaches the first.
            verify(findChild(dialog.contentItem, "tvChoice_1").activeFocus)
            keyClick(Qt.Key_Left)
            verify(first.activeFocus)
        }
    }
}
