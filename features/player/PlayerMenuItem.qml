import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// An entry of the player's overflow menu: an icon and a white text, 48 px high.
MenuItem {
    id: item
    property bool shown: true
    property string iconName
    property color iconColor: "white"
    visible: shown
    height: shown ? 48 : 0
    contentItem: Row {
        spacing: 16
        leftPadding: 4
        Icon { name: item.iconName; color: item.iconColor; anchors.verticalCenter: parent.verticalCenter }
        Text {
            horizontalAlignment: Text.AlignLeft
            text: item.text
            color: "white"
            font: Theme.bodyLarge
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    background: Rectangle { color: item.highlighted ? Qt.rgba(1, 1, 1, 0.08) : "transparent" }
}
