import QtQuick
import Oskelu.Tv

// The title line of a ten-foot list dialog, with an optional icon and hint below.
Column {
    id: title
    property string icon
    property string text
    property string hint
    spacing: 6
    Row {
        anchors.left: parent.left
        spacing: 10
        Icon { visible: title.icon.length > 0; name: title.icon; size: 20; color: TvLook.alpha("white", 0.7) }
        TvText { text: title.text; font.pixelSize: 18; font.weight: Font.DemiBold }
    }
    TvText {
        visible: title.hint.length > 0
        width: title.width
        horizontalAlignment: Text.AlignLeft
        text: title.hint
        color: TvLook.alpha("white", 0.38)
        font.pixelSize: 12
    }
}
