import QtQuick
import QtQuick.Layouts
import Oskelu.Tv

// The red-tinted box in which a ten-foot form says what went wrong; hidden while empty.
Rectangle {
    id: box
    property string text
    visible: text.length > 0
    Layout.fillWidth: true
    implicitHeight: label.implicitHeight + 24
    radius: 12
    color: TvLook.alpha(TvLook.dangerColor, 0.25)
    border.width: 1
    border.color: TvLook.alpha(TvLook.alertColor, 0.5)
    TvText {
        id: label
        anchors.fill: parent
        anchors.margins: 12
        text: box.text
        color: "white"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }
}
