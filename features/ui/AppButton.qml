import QtQuick
import QtQuick.Controls.Basic
import Oskelu.Ui

// The themed push button: "filled" (the main action), "text" or "outlined"; an icon
// before the label, a spinner in place of the label while busy.
Button {
    id: control
    property string kind: "filled"
    property string iconName
    property bool busy: false
    property color accent: Theme.primary
    // The icon alone in another colour (a red record mark on a plain button).
    property color iconColor: foreground
    // On a filled button the label takes the accent's own "on" colour: the dark theme's
    // error colour is light, so a white label would fade into it.
    readonly property color foreground: kind !== "filled" ? accent
                                      : accent === Theme.primary ? Theme.filledButtonForeground
                                      : accent === Theme.error ? Theme.onError : "white"
    implicitHeight: 40
    leftPadding: 20
    rightPadding: 20
    font: Theme.labelLarge
    focusPolicy: Qt.StrongFocus
    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            visible: !control.busy
            Icon { visible: control.iconName.length > 0; name: control.iconName; size: 18; color: control.iconColor
                   anchors.verticalCenter: parent.verticalCenter }
            Text {
                horizontalAlignment: Text.AlignLeft
                text: control.text
                font: control.font
                color: control.foreground
                opacity: control.enabled ? 1 : 0.5
                elide: Text.ElideRight
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        BusyIndicator {
            anchors.centerIn: parent
            width: 20; height: 20
            running: control.busy
            visible: control.busy
        }
    }
    background: Rectangle {
        radius: height / 2
        color: control.kind === "filled" ? (control.enabled ? control.accent : Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
             : control.down ? Qt.rgba(control.accent.r, control.accent.g, control.accent.b, 0.16)
             : (control.hovered || control.visualFocus) ? Qt.rgba(control.accent.r, control.accent.g, control.accent.b, 0.08) : "transparent"
        border.width: control.kind === "outlined" ? 1 : (control.visualFocus ? 2 : 0)
        border.color: control.kind === "outlined" ? Theme.outline : Theme.onSurface
        opacity: control.kind === "filled" && control.down ? 0.85 : 1
    }
}
