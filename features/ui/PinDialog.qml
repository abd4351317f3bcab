import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Asks for the parental PIN: true when the right one was typed, false on cancel. A
// wrong PIN clears the field and says so until the next keystroke; no attempt limit.
AppDialog {
    id: dialog
    objectName: "pinDialog"
    title: props.title || L10n.t.adultContent18
    titleIcon: props.title ? "" : "lock"
    cancelValue: false
    property string errorText

    function verify() {
        if (dialog.services && dialog.services.checkPin(pin.text)) {
            dialog.finish(true)
        } else {
            pin.text = ""
            dialog.errorText = L10n.t.wrongPassword
        }
    }
    onOpened: pin.field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 16
        Text {
            horizontalAlignment: Text.AlignLeft
            visible: !dialog.props.title
            Layout.fillWidth: true
            text: L10n.t.enterPasswordToAccess
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        AppTextField {
            id: pin
            objectName: "pinField"
            Layout.fillWidth: true
            label: L10n.t.password
            obscured: true
            maximumLength: 4
            inputHints: Qt.ImhDigitsOnly
            errorText: dialog.errorText
            onTextChanged: if (text.length > 0) dialog.errorText = ""
            onAccepted: dialog.verify()
        }
        DialogButtons {
            Layout.fillWidth: true
            cancelText: L10n.t.cancel
            confirmText: dialog.props.title ? L10n.t.confirm : L10n.t.login
            onCancelled: dialog.finish(false)
            onConfirmed: dialog.verify()
        }
    }
}
