import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// What OK would offer on the focused programme: a small dark pill with an icon and a word.
Rectangle {
    id: badge
    property QtObject grid
    objectName: "tvGuideBadge"
    height: 16
    width: content.implicitWidth + 10
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.35)
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        Icon { name: badge.grid ? badge.grid.badgeIcon : ""; size: 11; color: "white" }
        TvText {
            objectName: "tvGuideBadgeLabel"
            text: badge.grid ? badge.grid.badgeLabel : ""
            color: "white"
            font.pixelSize: 9
            font.weight: Font.DemiBold
        }
    }
}
