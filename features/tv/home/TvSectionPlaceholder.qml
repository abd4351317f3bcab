import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// A section whose content view is not part of the home itself: its icon and name.
FocusScope {
    id: box
    objectName: "tvSectionContent"
    property int section
    property color ink

    Column {
        anchors.centerIn: parent
        spacing: 14
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: ["live_tv", "star", "movie", "tv", "search", "playlist_play", "fiber_manual_record",
                   "settings"][box.section]
            size: 64
            color: TvLook.alpha(box.ink, 0.25)
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: {
                const t = L10n.t
                return [t.liveSection, t.favorites, t.movies, t.seriesTab, t.search, t.playlists, t.recordings,
                        t.settings][box.section]
            }
            color: TvLook.alpha(box.ink, 0.6)
            font.pixelSize: 22
        }
    }
}
