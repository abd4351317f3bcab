import QtQuick
import QtTest
import Oskelu.App
import Oskelu.L10n

// What only the view can get wrong: each kind lists its own tracks (subtitles after an
// off row), the current track is marked, a row sets its track in the player, and the
// rows are the tracks as they were when the sheet opened.
Item {
    id: root
    width: 800
    height: 600

    QtObject {
        id: player
        property var audioTracks: []
        property var subtitleTracks: []
        property string audioTrack
        property string subtitleTrack
    }
    QtObject {
        id: screen
        function trackName(language, title, n) { return title !== "" ? title : language + " #" + n }
    }
    PlayerTrackSheet { id: audioSheet; kind: "audio"; player: player; screen: screen }
    PlayerTrackSheet { id: subtitleSheet; kind: "subtitle"; player: player; screen: screen }

    TestCase {
        name: "PlayerTrackSheet"
        when: windowShown

        function init() {
            player.audioTracks = [{ id: "1", title: "", lang: "eng" }, { id: "2", title: "Commentary", lang: "deu" }]
            player.subtitleTracks = [{ id: "3", title: "", lang: "jpn" }]
            player.audioTrack = "2"
            player.subtitleTrack = "no"
        }
        function cleanup() {
            for (const sheet of [audioSheet, subtitleSheet]) {
                sheet.close()
                tryCompare(sheet, "visible", false)
            }
        }
        function opened(sheet) {
            sheet.show()
            tryCompare(sheet, "opened", true)
            return sheet
        }
        // The rows shown, top to bottom.
        function shownRows(sheet) {
            const out = []
            for (let i = 0; i < sheet.content.length; ++i) {
                const child = sheet.content[i]
                if (child.visible && child.checked !== undefined && child.text !== undefined) out.push(child)
            }
            return out
        }
        // Each row's text, with " ✓" when marked.
        function rows(sheet) {
            return shownRows(sheet).map(row => row.text + (row.checked ? " ✓" : ""))
        }
        function row(sheet, name) {
            return shownRows(sheet).find(r => r.objectName === name)
        }

        function test_each_kind_lists_its_own_tracks_and_marks_the_current_data() {
            return [
                { tag: "audio", sheet: audioSheet, heading: L10n.t.audioTrack, rows: ["eng #1", "Commentary ✓"] },
                { tag: "subtitles", sheet: subtitleSheet, heading: L10n.t.subtitles, rows: [L10n.t.off + " ✓", "jpn #1"] },
            ]
        }
        function test_each_kind_lists_its_own_tracks_and_marks_the_current(data) {
            const sheet = opened(data.sheet)
            compare(findChild(sheet, "sheetHeading").text, data.heading)
            compare(rows(sheet), data.rows)
        }

        function test_a_subtitle_track_in_use_is_marked_in_place_of_off() {
            player.subtitleTrack = "3"
            compare(rows(opened(subtitleSheet)), [L10n.t.off, "jpn #1 ✓"])
        }

        function test_a_row_sets_its_track_in_the_player_and_closes_data() {
            return [
                { tag: "audio track", sheet: audioSheet, row: "audio_0", audio: "1", subtitle: "no" },
                { tag: "subtitle track", sheet: subtitleSheet, row: "subtitle_0", audio: "2", subtitle: "3" },
                { tag: "subtitles off", sheet: subtitleSheet, row: "subtitle_off", audio: "2", subtitle: "no", from: "3" },
            ]
        }
        function test_a_row_sets_its_track_in_the_player_and_closes(data) {
            if (data.from) player.subtitleTrack = data.from
            const sheet = opened(data.sheet)
            const chosen = row(sheet, data.row)
            verify(chosen, data.row)
            mouseClick(chosen)
            compare(player.audioTrack, data.audio)
            compare(player.subtitleTrack, data.subtitle)
            tryCompare(sheet, "visible", false)
        }

        function test_the_rows_are_the_tracks_as_they_were_when_it_opened() {
            const sheet = opened(audioSheet)
            player.audioTracks = [{ id: "7", title: "Later", lang: "" }]
            player.audioTrack = "7"
            compare(rows(sheet), ["eng #1", "Commentary ✓"])
        }
    }
}
