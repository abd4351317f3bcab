import QtQuick
import QtTest
import Oskelu.App

// The introduction's view: Skip fades out and cannot be pressed on the last slide, and
// the main button names what it will do.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: state
        property var slides: [{ icon: "live_tv", title: "One", body: "" }, { icon: "live_tv", title: "Two", body: "" },
                              { icon: "live_tv", title: "Three", body: "" }, { icon: "live_tv", title: "Four", body: "" }]
        property int index: 0
        readonly property bool last: index === 3
        property var calls: []
        function next() { calls = calls.concat(["next"]); if (index < 3) index++ }
        function skip() { calls = calls.concat(["skip"]) }
    }

    OnboardingScreen {
        id: page
        anchors.fill: parent
        state: state
    }

    TestCase {
        name: "OnboardingScreen"
        when: windowShown

        function test_skip_goes_on_the_last_slide() {
            const skip = findChild(page, "onboardingSkip")
            const next = findChild(page, "onboardingNext")
            compare(next.text, "Next")
            mouseClick(skip)
            compare(state.calls, ["skip"])
            state.index = 3
            compare(next.text, "Add playlist")
            verify(!skip.enabled)
            tryCompare(skip, "opacity", 0)
            mouseClick(skip)
            compare(state.calls, ["skip"])
            mouseClick(next)
            compare(state.calls, ["skip", "next"])
        }
    }
}
