import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// A round icon button with an optional tooltip, kept out of the way of what the button
// opened (`tipHidden`).
AbstractButton {
    id: control
    property string iconName
    property real iconSize: 24
    property color color: Theme.onSurfaceVariant
    property string tip
    property bool tipHidden: false
    implicitWidth: 40
    implicitHeight: 40
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Accessible.name: tip.length > 0 ? tip : iconName
    contentItem: Icon { name: control.iconName; size: control.iconSize; color: control.color }
    background: Rectangle {
        radius: width / 2
        color: control.down ? Qt.rgba(control.color.r, control.color.g, control.color.b, 0.16)
             : (control.hovered || control.visualFocus) ? Qt.rgba(control.color.r, control.color.g, control.color.b, 0.08) : "transparent"
    }
    ToolTip.visible: tip.length > 0 && hovered && !tipHidden
    ToolTip.text: tip
    ToolTip.delay: 600
}
