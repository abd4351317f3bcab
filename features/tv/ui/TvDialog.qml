import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Oskelu.Ui
import Oskelu.Tv

// The ten-foot modal dialog, shown by the window's dialog host like every dialog: a dark
// rounded panel whose content holds the focus and takes every key while it is open, so
// nothing reaches the page beneath. Back is the content's to handle. A tap outside closes
// it only when its request says `dismissible`.
AppDialog {
    id: dialog
    closePolicy: props.dismissible ? Popup.CloseOnPressOutside : Popup.NoAutoClose
    focus: true
    width: 420
    padding: 28
    topPadding: 28
    title: ""

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.6) }
    background: Rectangle {
        radius: 20
        color: TvLook.dialogColor
        border.width: 1
        border.color: TvLook.alpha("white", 0.08)
    }
}
