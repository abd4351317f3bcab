import QtQuick
import Oskelu.Ui

// A network image (logo, poster) decoded off the UI thread at a bounded size, with a
// placeholder while it loads, when it fails and when there is none. Loaded through the
// "net" image provider, which reads every PNG kind right at that size.
Item {
    id: root
    property string source
    property int decodeWidth: 128
    property string placeholderIcon: "live_tv"
    property real radius: 6
    property int fillMode: Image.PreserveAspectFit
    readonly property bool failed: image.status === Image.Error

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: Theme.surfaceContainerHighest
        visible: image.status !== Image.Ready
        Icon {
            anchors.centerIn: parent
            name: root.placeholderIcon
            size: Math.round(Math.min(root.width, root.height) * 0.46)
            color: Theme.onSurfaceVariant
        }
    }
    Image {
        id: image
        objectName: "netImage"
        anchors.fill: parent
        source: NetImages.source(root.source)
        sourceSize.width: root.decodeWidth
        asynchronous: true
        cache: true
        fillMode: root.fillMode
        visible: status === Image.Ready
        // Cut to the same round corners as the placeholder; `clip` would cut square.
        layer.enabled: root.radius > 0 && visible
        layer.effect: RoundedTexture { radius: root.radius }
    }
}
