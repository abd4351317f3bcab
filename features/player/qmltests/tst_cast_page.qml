import QtQuick
import QtTest
import Oskelu.App

// The cast page: the cast icon stands in for a missing logo, the play button follows the
// receiver, and every control reaches the page's state.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: cast
        property string title: "News One"
        property string group: "News"
        property string logo: ""
        property bool playing: true
        property real volume: 0.8
        property var calls: []
        function start() { calls = calls.concat(["start"]) }
        function togglePlayPause() { calls = calls.concat(["toggle"]); playing = !playing }
        function setVolume(v) { calls = calls.concat(["volume " + v.toFixed(1)]) }
        function stopCasting() { calls = calls.concat(["stop"]) }
        function back() { calls = calls.concat(["back"]) }
    }
    QtObject {
        id: home
        function newCastScreen(page, key, props) { return cast }
    }

    CastPage {
        id: page
        anchors.fill: parent
        home: home
    }

    TestCase {
        name: "CastPage"
        when: windowShown

        function test_controls() {
            tryCompare(cast, "calls", ["start"])
            verify(findChild(page, "castLogoIcon").visible, "no logo: the cast icon")
            compare(findChild(page, "castTitle").text, "News One")
            const button = findChild(page, "castPlayPause")
            compare(button.iconName, "pause")
            mouseClick(button)
            compare(button.iconName, "play_arrow")
            const slider = findChild(page, "castVolume")
            compare(slider.value, 0.8)
            mouseClick(slider, 2, slider.height / 2)
            mouseClick(findChild(page, "castStop"))
            mouseClick(findChild(page, "castPageBack"))
            compare(cast.calls.slice(0, 2), ["start", "toggle"])
            verify(cast.calls[2].startsWith("volume 0."), cast.calls[2])
            compare(cast.calls.slice(3), ["stop", "back"])
        }
    }
}
