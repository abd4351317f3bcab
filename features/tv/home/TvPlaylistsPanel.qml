import QtQuick
import Oskelu.L10n
import Oskelu.Ui
import Oskelu.Tv

// The playlists section: one button to the TV playlist manager, which opens as a page
// over the home. Left and Back on it go on to the home and return to the sidebar.
FocusScope {
    id: panel
    objectName: "tvPlaylistsPanel"
    property QtObject home
    property color ink

    Column {
        anchors.centerIn: parent
        spacing: 18
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "playlist_play"
            size: 72
            color: TvLook.alpha(panel.ink, 0.3)
        }
        TvText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.managePlaylists
            color: panel.ink
            font.pixelSize: 22
            font.weight: Font.DemiBold
        }
        TvButton {
            objectName: "tvOpenManager"
            anchors.horizontalCenter: parent.horizontalCenter
            text: L10n.t.openManager
            onActivated: panel.home.openPlaylists()
        }
    }
}
