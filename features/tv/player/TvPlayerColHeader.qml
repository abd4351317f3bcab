import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// A column header of the player's channel list; brighter while its column has the focus.
Item {
    property string title
    property bool active
    height: 52
    TvText {
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        text: parent.title.toUpperCase()
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: 1.5
        color: TvLook.alpha("white", parent.active ? 0.6 : 0.24)
    }
    Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: TvLook.alpha("white", 0.06) }
}
