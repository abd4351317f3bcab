import QtQuick
import QtQuick.Layouts
import Oskelu.Tv

// A ten-foot form's title, large and bold, with a small dim line under it.
ColumnLayout {
    id: heading
    property string title
    property string subtitle
    Layout.fillWidth: true
    spacing: 6
    TvText {
        objectName: "tvFormTitle"
        Layout.fillWidth: true
        text: heading.title
        color: "white"
        font.pixelSize: 28
        font.weight: Font.Bold
        wrapMode: Text.Wrap
    }
    TvText {
        visible: text.length > 0
        Layout.fillWidth: true
        text: heading.subtitle
        color: TvLook.alpha("white", 0.5)
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }
}
