import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Asks for the account's password before deleting it: answers what was typed (also
// nothing typed), or nothing on cancel or a click outside.
AppDialog {
    id: dialog
    objectName: "deletePasswordDialog"
    title: L10n.t.confirmIdentity
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: password.field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: L10n.t.confirmIdentityBody
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        AppTextField {
            id: password
            objectName: "deletePasswordField"
            Layout.fillWidth: true
            label: L10n.t.emailPassword
            obscured: true
            onAccepted: dialog.finish(password.text)
        }
        DialogButtons {
            Layout.fillWidth: true
            cancelText: L10n.t.cancel
            confirmText: L10n.t.confirmDeletion
            destructive: true
            onCancelled: dialog.finish(undefined)
            onConfirmed: dialog.finish(password.text)
        }
    }
}
