import QtQuick
import QtTest
import Oskelu.App
import Oskelu.Tv

// What lies over the player's picture stays readable from the sofa: the key hints on a
// dark backdrop of their own and the channel's group line at 4.5:1 over a white picture, and a snack bar above the guide strip's
// programme and the transport bar's times, below the action bar's place.
Item {
    id: root
    width: 1280
    height: 720

    Rectangle { anchors.fill: parent; color: "white" }  // a bright picture

    QtObject {
        id: livePlayer
        signal changed()
        property bool live: true
        property bool pending: false
        property string title: "Alpha Nachrichten"
        property bool favorite: false
        property string group: "Nachrichten"
        property bool hasProgram: true
        property string programTitle: "Tagesschau am Mittag mit Wetter"
        property string programLength: "45 min"
        property real programProgress: 0.3
    }
    QtObject {
        id: filmPlayer
        signal changed()
        property bool live: false
        property bool playing: true
        property bool scrubbing: false
        property int scrubSpeed: 0
        property int seekDirection: 0
        property string title: "Long Film"
        property string positionText: "01:05"
        property string durationText: "1:32:10"
        property real progress: 0.2
    }
    QtObject {
        id: queue
        signal currentChanged()
        property bool showing: false
        onShowingChanged: currentChanged()
        property string text: "Channel 21 not found"
        property int kind: 0
        property string actionLabel: ""
    }

    TvPlayerInfoOverlay {
        id: info
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        player: livePlayer
    }
    TvPlayerEpgStrip {
        id: strip
        width: parent.width
        anchors.bottom: parent.bottom
        player: livePlayer
    }
    TvPlayerTransportBar {
        id: transport
        width: parent.width
        anchors.bottom: parent.bottom
        visible: false
        player: filmPlayer
    }
    TvSnackBarHost {
        id: snacks
        queue: queue
        overPlayer: true
    }

    TestCase {
        name: "TvPlayerOverlays"
        when: windowShown

        function inRoot(item) {
            const p = item.mapToItem(root, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function apart(a, b) {
            return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y
        }
        function lightness(image, x, y) {
            const c = image.pixel(Math.round(x), Math.round(y))
            return (c.r + c.g + c.b) / 3
        }

        function test_theHintsSitOnADarkBackdropOverAWhitePicture() {
            const backdrop = findChild(info, "tvPlayerHintsBackdrop")
            const hints = findChild(info, "tvPlayerHints")
            verify(backdrop && hints)
            const b = inRoot(backdrop), h = inRoot(hints)
            verify(b.x < h.x && b.y < h.y && b.x + b.width > h.x + h.width && b.y + b.height > h.y + h.height,
                   "the backdrop frames every hint")
            waitForRendering(root)
            const image = grabImage(root)
            // Where the backdrop has no text (its margin), and on the white picture beside it.
            verify(lightness(image, b.x + 4, b.y + b.height / 2) < 0.35, "dark behind the hints")
            verify(lightness(image, b.x - 40, b.y + b.height - 4) > 0.9, "the picture beside them is white")
            // The text is light on it: some pixel of each row is much brighter than the backdrop.
            for (let i = 0; i < hints.children.length; ++i) {
                const row = hints.children[i]
                if (!row.visible || row.width === 0) continue
                const r = inRoot(row)
                let brightest = 0
                for (let x = r.x; x < r.x + r.width; x += 1)
                    brightest = Math.max(brightest, lightness(image, x, r.y + r.height / 2))
                verify(brightest > 0.6, "hint row " + i + " readable: " + brightest)
            }
        }

        // WCAG's relative luminance of a pixel.
        function luminance(image, x, y) {
            const c = image.pixel(Math.round(x), Math.round(y))
            const lin = (v) => v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4)
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b)
        }
        function test_theGroupLineReadsAtFourAndAHalfToOneOverAWhitePicture_data() {
            return [{ tag: "playing", pending: false }, { tag: "while a zap is pending", pending: true }]
        }
        function test_theGroupLineReadsAtFourAndAHalfToOneOverAWhitePicture(data) {
            livePlayer.pending = data.pending
            const group = findChild(info, "tvPlayerGroup")
            verify(group && group.visible)
            waitForRendering(root)
            const image = grabImage(root)
            const r = inRoot(group)
            // The text's brightest pixel (a whole stroke) against the lightest of the shade
            // just past the text's end, down the whole line.
            let text = 0, shade = 0
            for (let y = r.y; y < r.y + r.height; ++y) {
                for (let x = r.x; x < r.x + group.contentWidth; ++x) text = Math.max(text, luminance(image, x, y))
                shade = Math.max(shade, luminance(image, r.x + group.contentWidth + 24, y))
            }
            const ratio = (text + 0.05) / (shade + 0.05)
            livePlayer.pending = false
            verify(ratio >= 4.5, "contrast " + ratio.toFixed(2) + ":1")
        }

        function test_theSnackBarStandsClearOfTheBottomBarsAndBelowTheActionBar() {
            queue.showing = true
            const bar = findChild(snacks, "snackBar")
            tryVerify(() => bar.opacity === 1)
            const b = inRoot(bar)
            verify(apart(b, inRoot(findChild(strip, "tvPlayerProgram"))), "clear of the programme's title")
            transport.visible = true
            verify(apart(b, inRoot(findChild(transport, "tvPlayerTimes"))), "clear of the film's times")
            verify(root.height - TvLook.playerActionBarMargin <= b.y, "the action bar's place lies above it")
            transport.visible = false
            queue.showing = false
        }
    }
}
