import QtQuick
import Oskelu.Ui

// The header of a settings section: its name in small bold capitals, widely spaced.
Text {
    horizontalAlignment: Text.AlignLeft
    width: parent ? parent.width : 400
    leftPadding: 16
    rightPadding: 16
    topPadding: 20
    bottomPadding: 6
    font.family: Theme.bodyLarge.family
    font.pixelSize: 12
    font.bold: true
    font.letterSpacing: 1.2
    font.capitalization: Font.AllUppercase
    color: Theme.primary
    elide: Text.ElideRight
}
