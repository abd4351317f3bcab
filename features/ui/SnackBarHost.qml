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

    Rectangle {
        id: bar
        objectName: "snackBar"
        readonly property bool showing: host.queue ? host.queue.showing : false
        visible: opacity > 0
        opacity: showing ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        width: Math.min(parent.width - 32, 640)
        height: Math.max(48, content.implicitHeight + 24)
        radius: 8
        color: !host.queue ? Theme.inverseSurface
             : host.queue.kind === 1 ? "#2e7d32"
             : host.queue.kind === 2 ? "#c62828" : Theme.inverseSurface
        readonly property color textColor: host.queue && host.queue.kind !== 0 ? "white" : Theme.onInverseSurface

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
                width: content.width - (action.visible ? action.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                text: host.queue ? host.queue.text : ""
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
                visible: host.queue ? host.queue.actionLabel.length > 0 : false
                text: host.queue ? host.queue.actionLabel : ""
                accent: Theme.inversePrimary
                anchors.verticalCenter: parent.verticalCenter
                onClicked: host.queue.triggerAction()
            }
        }
    }
}
