import QtQuick
import QtQuick.Layouts
import Oskelu.Ui

// The buttons row at the bottom of a dialog: cancel as a text button, confirm filled.
RowLayout {
    id: row
    property string cancelText
    property string confirmText
    property bool destructive: false
    signal cancelled()
    signal confirmed()
    spacing: 8
    Item { Layout.fillWidth: true }
    AppButton {
        objectName: "dialogCancel"
        kind: "text"
        text: row.cancelText
        onClicked: row.cancelled()
    }
    AppButton {
        objectName: "dialogConfirm"
        text: row.confirmText
        accent: row.destructive ? Theme.error : Theme.primary
        onClicked: row.confirmed()
    }
}
