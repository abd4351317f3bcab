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
                width: dialog.availableWidth
                text: dialog.props.description || ""
                wrapMode: Text.Wrap
                font: Theme.bodySmall
                color: Theme.onSurfaceVariant
            }
        }
        Flow {
            Layout.fillWidth: true
            Layout.topMargin: 14
            spacing: 8
            layoutDirection: Qt.RightToLeft
            Repeater {
                model: dialog.props.actions || []
                AppButton {
                    required property var modelData
                    objectName: "programAction_" + modelData.id
                    kind: "text"
                    iconName: modelData.icon
                    accent: modelData.alert ? "#e53935" : Theme.primary
                    text: modelData.text
                    onClicked: dialog.finish(modelData.id)
                }
            }
            AppButton {
                objectName: "programClose"
                kind: "text"
                text: dialog.props.closeText || ""
                onClicked: dialog.finish("")
            }
        }
    }
}
