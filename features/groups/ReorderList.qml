import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// A list whose rows move by dragging their handle, or with Ctrl+Up and Ctrl+Down on the
// focused row. A finished move reports (from, to) where `to` counts the moved row as
// still in place, so moving one row down is (i, i + 2).
ListView {
    id: list
    property Component rowContent
    property int rowHeight: 56
    property string rowName: "row"
    signal moveRequested(int from, int to)
    clip: true
    keyNavigationEnabled: true
    focus: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { }

    function finishMove(from, target) {
        target = Math.max(0, Math.min(count - 1, target))
        if (target !== from) moveRequested(from, target > from ? target + 1 : target)
    }

    delegate: FocusScope {
        id: slot
        required property int index
        required property var model
        objectName: list.rowName + "_" + index
        width: ListView.view.width
        height: list.rowHeight
        z: handle.dragging ? 2 : 1
        activeFocusOnTab: true
        Keys.onPressed: function(event) {
            if (!(event.modifiers & Qt.ControlModifier)) return
            if (event.key === Qt.Key_Up) { list.finishMove(slot.index, slot.index - 1); event.accepted = true }
            else if (event.key === Qt.Key_Down) { list.finishMove(slot.index, slot.index + 1); event.accepted = true }
        }
        onActiveFocusChanged: if (activeFocus) list.currentIndex = index

        Rectangle {
            id: card
            width: slot.width
            height: slot.height
            color: handle.dragging ? Theme.surfaceContainerHighest
                 : slot.activeFocus ? Theme.surfaceContainerHigh : Theme.scaffoldBackground
            border.width: slot.activeFocus ? 1 : 0
            border.color: Theme.primary
            Item {
                id: handle
                objectName: list.rowName + "Handle_" + slot.index
                property bool dragging: drag.active
                width: 48
                height: parent.height
                Icon { anchors.centerIn: parent; name: "drag_handle" }
                DragHandler {
                    id: drag
                    target: card
                    xAxis.enabled: false
                    yAxis.minimum: -slot.y
                    yAxis.maximum: list.contentHeight - slot.y - slot.height
                    onActiveChanged: if (!active) {
                        const steps = Math.round(card.y / slot.height)
                        card.y = 0
                        list.finishMove(slot.index, slot.index + steps)
                    }
                }
            }
            Loader {
                anchors.left: handle.right
                anchors.right: parent.right
                anchors.rightMargin: 8
                height: parent.height
                sourceComponent: list.rowContent
                property var row: slot.model
                property int rowIndex: slot.index
            }
        }
    }
}
