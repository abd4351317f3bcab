import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot snack bar: the window queue's message near the bottom, dark blue for
// notices, dark red for errors. It never takes the focus.
Item {
    id: host
    property QtObject queue
    anchors.fill: parent
    z: 1000

    Rectangle {
        id: bar
        objectName: "snackBar"
        readonly property bool showing: host.queue ? host.queue.showing : false
        visible: opacity > 0
        opacity: showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: Math.min(parent.width - 96, 760)
        height: Math.max(56, content.implicitHeight + 28)
        radius: 12
        color: host.queue && host.queue.kind === 2 ? TvLook.errorColor : TvLook.noticeColor

        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            spacing: 16
            TvText {
                objectName: "snackBarText"
                width: content.width - (action.visible ? action.width + 16 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: host.queue ? host.queue.text : ""
                color: "white"
                font.pixelSize: 16
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            TvText {
                id: action
                objectName: "snackBarAction"
                visible: host.queue ? host.queue.actionLabel.length > 0 : false
                text: host.queue ? host.queue.actionLabel : ""
                color: "white"
                font.pixelSize: 16
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
                TapHandler { onTapped: host.queue.triggerAction() }
            }
        }
    }
}
