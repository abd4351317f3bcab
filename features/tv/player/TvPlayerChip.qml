import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A status chip of the player's top right corner: a small icon and a short text.
Rectangle {
    property string icon
    property color iconColor
    property string label
    width: chipRow.implicitWidth + 20
    height: 26
    radius: 13
    color: Qt.rgba(0, 0, 0, 0.6)
    Row {
        id: chipRow
        anchors.centerIn: parent
        spacing: 5
        Icon { name: icon; size: 13; color: iconColor; anchors.verticalCenter: parent.verticalCenter }
        TvText { text: label; font.pixelSize: 11; font.weight: Font.DemiBold; anchors.verticalCenter: parent.verticalCenter }
    }
}
