import QtQuick
import Oskelu.Ui

// Text of the ten-foot screens: the theme's font (the system's while it is not there),
// white, 16 px unless told otherwise. Set from the left in every language, as the
// layout runs, whatever the script of the string.
Text {
    color: "white"
    font.family: Theme.bodyMedium.family || Qt.application.font.family
    font.pixelSize: 16
    horizontalAlignment: Text.AlignLeft
}
