import QtQuick
import Oskelu.Ui

// A centred icon with a title and a hint, for a page with nothing to show.
Column {
    property string icon
    property string title
    property string hint
    property real iconSize: 64
    spacing: 12
    width: Math.min(parent ? parent.width - 48 : 400, 480)
    Icon { name: parent.icon; size: parent.iconSize; anchors.horizontalCenter: parent.horizontalCenter }
    Text {
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: parent.title
        font: Theme.titleLarge
        color: Theme.onSurface
        wrapMode: Text.Wrap
    }
    Text {
        visible: parent.hint.length > 0
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: parent.hint
        font: Theme.bodySmall
        color: Theme.onSurfaceVariant
        wrapMode: Text.Wrap
    }
}
