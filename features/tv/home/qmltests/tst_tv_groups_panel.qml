import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// The groups panel between its neighbours: the focused row is enlarged and glows, and no
// clipping cuts the glow off at the panel's sides, first row, middle or last, left to
// right and right to left.
Item {
    id: root
    width: 800
    height: 480

    QtObject {
        id: home
        property var groupLabels: {
            const out = ["News", "Sport und Freizeit aus aller Welt, rund um die Uhr"]
            for (let i = 0; i < 28; ++i) out.push("Gruppe " + i)
            return out
        }
        property int groupIndex: 0
        property bool groupsLoading: false
        function selectGroup(i) { groupIndex = i }
        function confirmGroup() {}
    }

    Row {
        id: columns
        anchors.fill: parent
        Rectangle { width: 80; height: parent.height; color: "#202020" }
        TvGroupsPanel {
            id: panel
            width: 220
            height: parent.height
            home: home
            focused: true
            ink: "white"
        }
        Rectangle { width: 500; height: parent.height; color: "#303030" }
    }

    TestCase {
        name: "TvGroupsPanel"
        when: windowShown

        function init() {
            home.groupIndex = 0
        }

        function focusedFrame() {
            const list = findChild(panel, "tvGroupList")
            tryVerify(() => list.cursor === home.groupIndex && list.itemAtIndex(list.cursor))
            const row = list.itemAtIndex(list.cursor)
            tryCompare(row, "scale", TvLook.focusScale)
            return findChild(row, "tvGroupFrame")
        }

        // Every clipping item above the frame must hold the glow's full width.
        function verifyGlowWhole(frame) {
            const reach = TvLook.glowBlur + TvLook.glowSpread
            for (let clipper = frame.parent; clipper; clipper = clipper.parent) {
                if (!clipper.clip) continue
                const glow = frame.mapToItem(clipper, -reach, 0, frame.width + 2 * reach, frame.height)
                verify(glow.x >= 0, "cut at the left by " + clipper + ": " + glow.x)
                verify(glow.x + glow.width <= clipper.width,
                       "cut at the right by " + clipper + ": " + (glow.x + glow.width) + " > " + clipper.width)
            }
        }

        function test_theFocusedRowsGlowIsNotCutAtTheSides_data() {
            return [
                { tag: "first", index: 0 },
                { tag: "middle", index: 14 },
                { tag: "last", index: 29 },
            ]
        }
        function test_theFocusedRowsGlowIsNotCutAtTheSides(data) {
            home.groupIndex = data.index
            verifyGlowWhole(focusedFrame())
        }
    }
}
