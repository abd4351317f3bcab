import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// What OK would offer on the focused programme: a small dark pill with an icon and a
// word, or the icon alone where the cell is short of room.
Rectangle {
    id: badge
    property QtObject grid
    property bool iconOnly
    readonly property real iconWidth: glyph.width + 10
    readonly property real wholeWidth: glyph.width + content.spacing + label.implicitWidth + 10
    objectName: "tvGuideBadge"
    height: 16
    width: iconOnly ? iconWidth : wholeWidth
    radius: 8
    color: Qt.rgba(0, 0, 0, 0.35)
    Row {
        id: content
        anchors.left: parent.left
        anchors.leftMargin: 5
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Icon { id: glyph; name: badge.grid ? badge.grid.badgeIcon : ""; size: 11; color: "white" }
        TvText {
            id: label
            objectName: "tvGuideBadgeLabel"
            visible: !badge.iconOnly
            text: badge.grid ? badge.grid.badgeLabel : ""
            color: "white"
            font.pixelSize: 9
            font.weight: Font.DemiBold
        }
    }
}
