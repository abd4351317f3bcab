import QtQuick
import Oskelu.Ui

// Text of the ten-foot screens: the theme's font (the system's while it is not there),
// white, 16 px unless told otherwise.
Text {
    color: "white"
    font.family: Theme.bodyMedium.family || Qt.application.font.family
    font.pixelSize: 16
}
