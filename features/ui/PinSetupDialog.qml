import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Sets a new PIN: four digits typed twice. Answers the PIN, or nothing on cancel.
AppDialog {
    id: dialog
    objectName: "pinSetupDialog"
    title: props.title || L10n.t.setParentalPassword
    property string errorText

    function confirm() {
        const error = dialog.services ? dialog.services.pinSetupError(pin.text, again.text) : "?"
        if (error.length > 0) dialog.errorText = error
        else dialog.finish(pin.text)
    }
    onOpened: pin.field.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 12
        AppTextField {
            id: pin
            objectName: "pinSetupField"
            Layout.fillWidth: true
            label: L10n.t.passwordFourDigits
            obscured: true
            maximumLength: 4
            inputHints: Qt.ImhDigitsOnly
            onTextChanged: dialog.errorText = ""
            Keys.onTabPressed: again.field.forceActiveFocus()
        }
        AppTextField {
            id: again
            objectName: "pinConfirmField"
            Layout.fillWidth: true
            label: L10n.t.confirmPassword
            obscured: true
            maximumLength: 4
            inputHints: Qt.ImhDigitsOnly
            onTextChanged: dialog.errorText = ""
            onAccepted: dialog.confirm()
        }
        Text {
            objectName: "pinSetupError"
            horizontalAlignment: Text.AlignLeft
            visible: dialog.errorText.length > 0
            Layout.fillWidth: true
            text: dialog.errorText
            color: Theme.error
            font: Theme.bodySmall
            wrapMode: Text.Wrap
        }
        DialogButtons {
            Layout.fillWidth: true
            Layout.topMargin: 12
            cancelText: L10n.t.cancel
            confirmText: L10n.t.confirm
            onCancelled: dialog.finish(undefined)
            onConfirmed: dialog.confirm()
        }
    }
}
