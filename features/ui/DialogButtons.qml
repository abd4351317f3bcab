import QtQuick
import Oskelu.Ui

// The buttons at the bottom of a dialog: confirm filled on the right, cancel as a text
// button before it; when long labels do not fit side by side they stack.
Flow {
    id: row
    property string cancelText
    property string confirmText
    property bool destructive: false
    signal cancelled()
    signal confirmed()
    spacing: 8
    layoutDirection: Qt.RightToLeft
    AppButton {
        objectName: "dialogConfirm"
        text: row.confirmText
        accent: row.destructive ? Theme.error : Theme.primary
        width: Math.min(implicitWidth, row.width)
        onClicked: row.confirmed()
    }
    AppButton {
        objectName: "dialogCancel"
        kind: "text"
        text: row.cancelText
        width: Math.min(implicitWidth, row.width)
        onClicked: row.cancelled()
    }
}
