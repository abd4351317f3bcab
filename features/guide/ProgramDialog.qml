import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.Ui

// One programme of the grid: channel and times, the description, and the buttons that
// fit its time. Answers the chosen button's id; "" for Close.
AppDialog {
    id: dialog
    objectName: "programDialog"
    title: props.title || ""
    cancelValue: ""
    contentItem: ColumnLayout {
        spacing: 10
        Text {
            objectName: "programInfo"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: dialog.props.info || ""
            wrapMode: Text.Wrap
            font: Theme.bodySmall
            color: Theme.onSurfaceVariant
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(description.implicitHeight, 160)
            visible: (dialog.props.description || "").length > 0
            clip: true
            Text {
                id: description
                horizontalAlignment: Text.AlignLeft
                width: dialog.availableWidth
                text: dialog.props.description || ""
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        // Close, then what fits the programme, left to right at the end of the row; when
        // they do not fit side by side, one under the other in the same order.
        Grid {
            id: buttons
            objectName: "programButtons"
            Layout.alignment: Qt.AlignRight
            Layout.topMargin: 14
            spacing: 8
            readonly property real rowWidth: {
                let w = close.implicitWidth
                for (let i = 0; i < actions.count; ++i) {
                    const b = actions.itemAt(i)
                    if (b) w += spacing + b.implicitWidth
                }
                return w
            }
            readonly property bool stacked: rowWidth > dialog.availableWidth
            columns: stacked ? 1 : 1 + actions.count
            horizontalItemAlignment: Grid.AlignRight
            AppButton {
                id: close
                objectName: "programClose"
                kind: "text"
                text: dialog.props.closeText || ""
                onClicked: dialog.finish("")
            }
            Repeater {
                id: actions
                model: dialog.props.actions || []
                AppButton {
                    required property var modelData
                    objectName: "programAction_" + modelData.id
                    kind: "text"
                    iconName: modelData.icon
                    iconColor: modelData.alert ? "#e53935" : foreground
                    text: modelData.text
                    onClicked: dialog.finish(modelData.id)
                }
            }
        }
    }
}
