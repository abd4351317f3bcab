import QtQuick
import Oskelu.Ui

// An icon of the icon font, drawn by its name ("star", "live_tv").
Text {
    property string name
    property real size: 24
    text: name
    color: Theme.onSurfaceVariant
    font.family: "Material Icons"
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
