import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Asks for a guide address, showing the one in use: answers the trimmed address; a blank
// one keeps it open.
AppDialog {
    id: dialog
    objectName: "epgUrlDialog"
    title: L10n.t.epgUrl
    // A click outside closes it.
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    function load() {
        const address = url.text.trim()
        if (address.length > 0) dialog.finish(address)
    }
    onOpened: {
        url.field.forceActiveFocus()
        url.field.selectAll()
    }

    contentItem: ColumnLayout {
        spacing: 16
        AppTextField {
            id: url
            objectName: "epgUrlField"
            Layout.fillWidth: true
            label: L10n.t.epgUrl
            text: dialog.props.current || ""
            inputHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase
            field.placeholderText: "https://..."
            onAccepted: dialog.load()
        }
        DialogButtons {
            Layout.fillWidth: true
            cancelText: L10n.t.cancel
            confirmText: L10n.t.load
            onCancelled: dialog.finish(undefined)
            onConfirmed: dialog.load()
        }
    }
}
