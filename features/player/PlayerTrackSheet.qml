import QtQuick
import Oskelu.L10n
import Oskelu.Ui

// The audio tracks, or the subtitles with an off row first, as the player listed them
// when the sheet opened; a row chooses its track in the player.
BottomSheet {
    id: sheet
    // "audio" or "subtitle"
    property string kind: "audio"
    // Lists the tracks and takes the choice (the Player singleton on the page).
    property QtObject player: null
    // Names a track: trackName(language, title, n).
    property QtObject screen: null
    readonly property bool subtitles: kind === "subtitle"
    property var tracks: []
    property string selected
    focus: true  // Escape closes the sheet, not the page
    overPicture: true

    function show() {
        tracks = subtitles ? player.subtitleTracks : player.audioTracks
        selected = subtitles ? player.subtitleTrack : player.audioTrack
        open()
    }
    function choose(id) {
        if (subtitles)
            player.subtitleTrack = id
        else
            player.audioTrack = id
        close()
    }

    PlayerSheetHeading {
        iconName: sheet.subtitles ? "closed_caption" : "audiotrack"
        text: sheet.subtitles ? L10n.t.subtitles : L10n.t.audioTrack
    }
    PlayerSheetRow {
        objectName: sheet.subtitles ? "subtitle_off" : ""
        visible: sheet.subtitles
        width: sheet.width
        text: L10n.t.off
        checked: sheet.selected === "no"
        onClicked: sheet.choose("no")
    }
    Repeater {
        model: sheet.tracks
        PlayerSheetRow {
            required property var modelData
            required property int index
            objectName: sheet.kind + "_" + index
            width: sheet.width
            text: sheet.screen ? sheet.screen.trackName(modelData.lang || "", modelData.title || "", index + 1) : ""
            checked: String(modelData.id) === sheet.selected
            onClicked: sheet.choose(String(modelData.id))
        }
    }
    Item { width: 1; height: 8 }
}
