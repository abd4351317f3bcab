import QtQuick
import Oskelu.Ui

// The level a vertical pan sets: an icon, a bar filling from the bottom, a label.
Rectangle {
    id: indicator
    property string iconName
    property real fill: 0
    property string label
    width: 56
    height: column.implicitHeight + 24
    radius: 12
    color: Qt.rgba(0, 0, 0, 0.6)
    Column {
        id: column
        anchors.centerIn: parent
        spacing: 8
        Icon { name: indicator.iconName; size: 22; color: "white"; anchors.horizontalCenter: parent.horizontalCenter }
        Rectangle {
            width: 4
            height: 80
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.24)
            anchors.horizontalCenter: parent.horizontalCenter
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * Math.max(0, Math.min(1, indicator.fill))
                radius: 2
                color: "white"
            }
        }
        Text {
            objectName: indicator.objectName + "Label"
            horizontalAlignment: Text.AlignLeft
            text: indicator.label
            color: "white"
            font.pixelSize: 11
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
