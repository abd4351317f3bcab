import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Oskelu.Ui

// A modal sheet from the bottom edge with rounded top corners; its content goes in
// as children of a column.
Drawer {
    id: sheet
    default property alias content: column.data
    // Over the player's picture a sheet is dark in either theme, its texts light.
    property bool overPicture: false
    readonly property color surfaceColor: overPicture ? "#212121" : Theme.bottomSheetBackground
    edge: Qt.BottomEdge
    modal: true
    width: parent ? Math.min(parent.width, 640) : 640
    x: parent ? (parent.width - width) / 2 : 0
    height: column.implicitHeight + 24
    dim: true
    // The drawer sizes its dimmer to its own column; the shade covers the whole window.
    T.Overlay.modal: Item {
        Rectangle {
            x: -parent.x
            y: -parent.y
            width: parent.parent ? parent.parent.width : 0
            height: parent.parent ? parent.parent.height : 0
            color: Qt.rgba(0, 0, 0, 0.4)
        }
    }
    background: Rectangle {
        color: sheet.surfaceColor
        radius: 16
        // Square off the bottom corners.
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 16; color: parent.color }
    }
    Column {
        id: column
        width: sheet.width
        topPadding: 8
        Rectangle {
            width: 32; height: 4; radius: 2
            anchors.horizontalCenter: parent.horizontalCenter
            color: sheet.overPicture ? "white" : Theme.onSurfaceVariant
            opacity: 0.4
        }
    }
}
