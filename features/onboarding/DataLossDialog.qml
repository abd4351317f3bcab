import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Oskelu.L10n
import Oskelu.Ui

// Tells what start-up found: a store that had to start empty because its key was lost,
// or one that was damaged. Only its button closes it.
AppDialog {
    id: dialog
    objectName: "dataLossWarning"
    title: L10n.t.dataLossWarningTitle
    titleIcon: "warning"
    titleIconColor: "#EF6C00"
    closePolicy: Popup.NoAutoClose
    onOpened: ok.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 24
        Text {
            objectName: "dataLossText"
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            text: dialog.props.body ?? ""
            wrapMode: Text.Wrap
            font: Theme.bodyMedium
            color: Theme.onSurfaceVariant
        }
        AppButton {
            id: ok
            objectName: "dataLossDismiss"
            Layout.alignment: Qt.AlignRight
            text: L10n.t.understood
            onClicked: dialog.finish(true)
            Keys.onReturnPressed: clicked()
        }
    }
}
