import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The player's action bar: favourite, audio and subtitles, recording and sleep timer
// (tracks and sleep on demand); the selected entry carries the focus look.
Rectangle {
    id: bar
    objectName: "tvPlayerActionBar"
    property QtObject player
    width: items.implicitWidth + 24
    height: 84
    radius: 16
    color: Qt.rgba(0.06, 0.07, 0.1, 0.92)
    Row {
        id: items
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: bar.player ? bar.player.actions : []
            Rectangle {
                objectName: "tvAction_" + modelData.action
                readonly property bool selected: modelData.selected
                width: Math.max(96, label.implicitWidth + 24)
                height: 68
                radius: 12
                color: selected ? TvLook.alpha(Theme.seedColor, 0.32) : "transparent"
                border.width: 2
                border.color: selected ? TvLook.focusBorder(Theme.seedColor) : "transparent"
                Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        name: modelData.icon
                        size: 22
                        color: modelData.color ? modelData.color : (selected ? "white" : TvLook.alpha("white", 0.6))
                    }
                    TvText {
                        id: label
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        font.pixelSize: 11
                        font.weight: selected ? Font.DemiBold : Font.Normal
                        color: selected ? "white" : TvLook.alpha("white", 0.54)
                    }
                }
            }
        }
    }
}
