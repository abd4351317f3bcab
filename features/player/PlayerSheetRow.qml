import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// A row of a player sheet: an optional icon, a text, and a check mark or the primary
// colour for the current choice.
ItemDelegate {
    id: row
    property string iconName
    property bool selected: false
    implicitHeight: 48
    contentItem: Row {
        spacing: 16
        Icon {
            visible: row.iconName !== ""
            name: row.iconName
            color: row.selected ? Theme.primary : Theme.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            width: row.width - 96
            text: row.text
            color: row.selected ? Theme.primary : Theme.onSurface
            font: Theme.bodyLarge
            elide: Text.ElideRight
            anchors.verticalCenter: parent.verticalCenter
        }
        Icon {
            visible: row.checked
            name: "check"
            color: Theme.primary
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
