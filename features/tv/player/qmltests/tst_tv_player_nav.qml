import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// The player's channel list over a long library: it opens with both columns scrolled to
// their selected rows, and the selected group stays in view when the focus moves to it.
Item {
    id: root
    width: 1280
    height: 720

    QtObject {
        id: fakePlayer
        signal changed()
        property int navColumn: 2
        property var navGroupKeys: {
            const out = ["__favorites__"]
            for (let i = 1; i < 60; ++i) out.push("g" + i)
            return out
        }
        property var navGroupLabels: navGroupKeys.map(k => k === "__favorites__" ? "Favorites" : "Gruppe " + k)
        property int navGroupIndex: 45
        property int navChannelIndex: 70
        property QtObject navChannels: ListModel {}
    }
    Component.onCompleted: {
        for (let i = 0; i < 120; ++i)
            fakePlayer.navChannels.append({ channelId: "c" + i, title: "Kanal " + i, logo: "", favorite: false,
                                        playing: i === 70, program: "", progress: 0 })
    }

    Component {
        id: overlayComponent
        TvPlayerNavOverlay { anchors.fill: parent; player: fakePlayer }
    }

    TestCase {
        name: "TvPlayerNavOverlay"
        when: windowShown

        // The row's middle lies inside the list's viewport.
        function inView(list, index, rowH) {
            const middle = index * rowH + rowH / 2 - list.contentY
            return middle > 0 && middle < list.height
        }

        function test_bothColumnsOpenOnTheirSelectedRows() {
            const nav = createTemporaryObject(overlayComponent, root)
            const groups = findChild(nav, "tvPlayerNavGroups")
            const channels = findChild(nav, "tvPlayerNavChannels")
            tryVerify(() => groups.contentY > 0, 2000, "the groups column scrolled")
            tryVerify(() => inView(groups, 45, nav.groupRowH), 2000, "group 45 in view")
            tryVerify(() => inView(channels, 70, nav.channelRowH), 2000, "channel 70 in view")

            // Left: the focus moves to the groups column, whose selected row is on screen.
            fakePlayer.navColumn = 1
            fakePlayer.changed()
            wait(50)
            verify(inView(groups, 45, nav.groupRowH))

            // A new group: the groups column follows and the channels start at the top.
            fakePlayer.navGroupIndex = 5
            fakePlayer.navChannelIndex = 0
            fakePlayer.changed()
            tryVerify(() => inView(groups, 5, nav.groupRowH), 2000)
            tryVerify(() => inView(channels, 0, nav.channelRowH), 2000)
        }
    }
}
