import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.Ui

// A question with two answers: true on confirm, false on cancel.
AppDialog {
    id: dialog
    objectName: "confirmDialog"
    title: props.title || ""
    cancelValue: false
    contentItem: ColumnLayout {
        spacing: 24
        Text {
            objectName: "confirmBody"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: dialog.props.body || ""
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        DialogButtons {
            Layout.fillWidth: true
            cancelText: dialog.props.cancel || ""
            confirmText: dialog.props.confirm || ""
            destructive: !!dialog.props.destructive
            onCancelled: dialog.finish(false)
            onConfirmed: dialog.finish(true)
        }
    }
}
