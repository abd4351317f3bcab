import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// A row of a player sheet, light on the sheet's dark surface: an optional icon, a text,
// and a check mark or the primary colour for the current choice.
ItemDelegate {
    id: row
    property string iconName
    property bool selected: false
    // The primary colour as it reads on a dark surface.
    readonly property color accent: Theme.dark ? Theme.primary : Theme.inversePrimary
    implicitHeight: 48
    contentItem: Row {
        spacing: 16
        Icon {
            visible: row.iconName !== ""
            name: row.iconName
            color: row.selected ? row.accent : Qt.rgba(1, 1, 1, 0.6)
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            width: row.width - 96
            text: row.text
            color: row.selected ? row.accent : "white"
            font: Theme.bodyLarge
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            visible: row.checked
            name: "check"
            color: row.accent
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
