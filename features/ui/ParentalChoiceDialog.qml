import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Asked once after a playlist with adult groups loaded: protect them with a PIN?
AppDialog {
    id: dialog
    objectName: "parentalChoiceDialog"
    title: L10n.t.parentalControl
    titleIcon: "lock"
    cancelValue: false
    contentItem: ColumnLayout {
        spacing: 24
        Text {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: L10n.t.adultContentPlaylistPrompt
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        DialogButtons {
            Layout.fillWidth: true
            cancelText: L10n.t.noLeaveDisabled
            confirmText: L10n.t.yesConfigurePassword
            onCancelled: dialog.finish(false)
            onConfirmed: dialog.finish(true)
        }
    }
}
