import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// The window's snack bar: the queue's current message at the bottom, green for success,
// red for failure, with its action.
Item {
    id: host
    property QtObject queue
    anchors.fill: parent
    z: 1000
    onQueueChanged: bar.take()

    Rectangle {
        id: bar
        objectName: "snackBar"
        readonly property bool showing: host.queue ? host.queue.showing : false
        // What the bar shows; kept while it fades out, so that it does not fade as an
        // empty bar of another colour.
        property string text
        property int kind: 0
        property string actionLabel
        function take() {
            if (!bar.showing) return
            bar.text = host.queue.text
            bar.kind = host.queue.kind
            bar.actionLabel = host.queue.actionLabel
        }
        Connections {
            target: host.queue
            function onCurrentChanged() { bar.take() }
        }
        Component.onCompleted: take()
        visible: opacity > 0
        opacity: showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 640)
        height: Math.max(48, content.implicitHeight + 24)
        radius: 8
        color: kind === 1 ? "#2e7d32" : kind === 2 ? "#c62828" : Theme.inverseSurface
        readonly property color textColor: kind !== 0 ? "white" : Theme.onInverseSurface

        Row {
            id: content
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Text {
                objectName: "snackBarText"
                horizontalAlignment: Text.AlignLeft
                width: content.width - (action.visible ? action.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: bar.text
                color: bar.textColor
                font: Theme.bodyMedium
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
            }
            AppButton {
                id: action
                objectName: "snackBarAction"
                kind: "text"
                visible: bar.actionLabel.length > 0
                text: bar.actionLabel
                accent: Theme.inversePrimary
                anchors.verticalCenter: parent.verticalCenter
                onClicked: if (bar.showing) host.queue.triggerAction()
            }
        }
    }
}
