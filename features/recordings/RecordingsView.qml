import QtQuick
import QtQuick.Controls.Basic
import Oskelu.L10n
import Oskelu.Ui

// The home's recordings page: the recording under way, the scheduled ones, the
// finished ones (play on a click, delete after asking).
Item {
    id: view
    objectName: "recordingsView"
    property QtObject state

    ListView {
        id: list
        objectName: "recordingsList"
        anchors.fill: parent
        clip: true
        model: view.state ? view.state.rows : null
        footer: Item { width: 1; height: 24 }
        ScrollBar.vertical: ScrollBar { }
        delegate: ItemDelegate {
            id: row
            required property int index
            required property string kind
            required property string title
            required property string subtitle
            required property int item
            readonly property bool header: kind === "header"
            readonly property bool hint: kind === "hint"
            objectName: kind + "_" + item
            width: ListView.view.width
            height: header ? 44 : hint ? hintText.implicitHeight + 24 : 64
            hoverEnabled: kind === "recording"
            focusPolicy: kind === "recording" ? Qt.StrongFocus : Qt.NoFocus
            onClicked: if (kind === "recording") view.state.play(item)
            background: Rectangle { color: row.hovered || row.visualFocus ? Theme.surfaceContainerHigh : "transparent" }
            contentItem: Item {
                Text {
                    horizontalAlignment: Text.AlignLeft
                    visible: row.header
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    text: row.title
                    font.family: Theme.bodySmall.family
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.onSurface
                }
                Text {
                    id: hintText
                    horizontalAlignment: Text.AlignLeft
                    visible: row.hint
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.title
                    font: Theme.bodyMedium
                    color: Theme.onSurfaceVariant
                    wrapMode: Text.Wrap
                }
                Icon {
                    id: leading
                    visible: !row.header && !row.hint
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.kind === "active" ? "fiber_manual_record" : row.kind === "scheduled" ? "schedule" : "movie"
                    color: row.kind === "active" ? "#e53935" : row.kind === "scheduled" ? "#fb8c00" : Theme.onSurfaceVariant
                }
                Column {
                    visible: leading.visible
                    anchors.left: leading.right
                    anchors.leftMargin: 16
                    anchors.right: trailing.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: row.title
                        font: Theme.bodyLarge
                        color: Theme.onSurface
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        horizontalAlignment: Text.AlignLeft
                        width: parent.width
                        text: row.subtitle
                        font: Theme.bodySmall
                        color: Theme.onSurfaceVariant
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                Item {
                    id: trailing
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: row.kind === "active" ? stopButton.implicitWidth : row.kind === "scheduled" || row.kind === "recording" ? 40 : 0
                    height: 40
                    AppButton {
                        id: stopButton
                        objectName: "stopRecording"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.kind === "active"
                        iconName: "stop"
                        text: L10n.t.stopRecording
                        accent: "#e53935"
                        onClicked: view.state.stop()
                    }
                    IconButton {
                        objectName: row.kind === "scheduled" ? "cancelSchedule_" + row.item : "deleteRecording_" + row.item
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.kind === "scheduled" || row.kind === "recording"
                        iconName: row.kind === "scheduled" ? "close" : "delete_outline"
                        onClicked: row.kind === "scheduled" ? view.state.cancelSchedule(row.item)
                                                            : view.state.confirmDelete(row.item)
                    }
                }
            }
        }
    }
}
