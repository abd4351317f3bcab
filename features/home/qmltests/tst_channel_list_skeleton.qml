import QtQuick
import QtTest
import Oskelu.App

// The placeholder shimmers only while it shows: a running animation keeps the window
// drawing frames, so a hidden one must stand still.
Item {
    id: root
    width: 400
    height: 700

    ChannelListSkeleton {
        id: skeleton
        width: root.width
        visible: false
    }

    TestCase {
        name: "ChannelListSkeleton"
        when: windowShown

        function test_shimmersOnlyWhileShown() {
            wait(300)
            compare(skeleton.phase, 0)
            skeleton.visible = true
            tryVerify(() => skeleton.phase > 0, 3000)
            skeleton.visible = false
            const still = skeleton.phase
            wait(300)
            compare(skeleton.phase, still)
        }
    }
}
