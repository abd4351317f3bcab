import QtQuick
import Oskelu.Ui

// The heading row of a player sheet, light on its dark surface, with a divider below.
Column {
    property string iconName
    property string text
    width: parent ? parent.width : 0
    Row {
        spacing: 12
        padding: 16
        Icon { name: iconName; color: "white"; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "sheetHeading"
            horizontalAlignment: Text.AlignLeft
            text: parent.parent.text
            color: "white"
            font.family: Theme.titleMedium.family
            font.pixelSize: Theme.titleMedium.pixelSize
            font.weight: Font.DemiBold
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
}
