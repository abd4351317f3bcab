import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import QtQuick.Layouts
import Oskelu.Ui

// The themed modal dialog. An outside click closes it only when its request says
// `dismissible`; Esc counts as its cancel button. Subclasses call finish(value) once; the
// host answers the request with it.
Dialog {
    id: dialog
    property var props: ({})
    property QtObject services  // the window's ScreenServices
    property string titleIcon
    property color titleIconColor: Theme.error
    property var cancelValue: undefined
    signal done(var value)
    property bool _finished: false

    function finish(value) {
        if (_finished) return
        _finished = true
        done(value)
        close()
    }

    modal: true
    closePolicy: props.dismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.CloseOnEscape
    anchors.centerIn: T.Overlay.overlay
    width: Math.min(parent ? parent.width - 48 : 420, 420)
    padding: 24
    topPadding: 20
    font: Theme.bodyMedium
    onRejected: finish(cancelValue)
    onClosed: finish(cancelValue)

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    background: Rectangle { radius: 28; color: Theme.surfaceContainerHigh }
    header: RowLayout {
        spacing: 8
        visible: dialog.title.length > 0
        Item { implicitWidth: 16 }
        Icon {
            visible: dialog.titleIcon.length > 0
            name: dialog.titleIcon
            color: dialog.titleIconColor
            Layout.topMargin: 24
        }
        Text {
            horizontalAlignment: Text.AlignLeft
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.rightMargin: 24
            Layout.leftMargin: dialog.titleIcon.length > 0 ? 0 : 8
            text: dialog.title
            font: Theme.headlineSmall
            color: Theme.onSurface
            wrapMode: Text.Wrap
        }
    }
}
