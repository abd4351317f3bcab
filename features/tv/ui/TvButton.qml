import QtQuick
import Oskelu.Ui
import Oskelu.Tv

// The labelled button of the ten-foot screens. OK (its key-down) or a tap runs
// `activated`; holding OK does not repeat it. Every other key goes on, so the arrows move
// the focus to the neighbouring controls. It takes the focus of its scope when shown
// unless `autofocus` is off (the last autofocus button of a scope wins). While `busy` (its
// action runs) a ring stands in for the label and presses do nothing.
Item {
    id: button
    property string text
    property bool autofocus: true
    property bool busy
    signal activated()

    focus: autofocus
    activeFocusOnTab: true
    implicitWidth: label.implicitWidth + 48
    implicitHeight: label.implicitHeight + 24
    scale: activeFocus ? TvLook.focusScale : 1
    Behavior on scale { NumberAnimation { duration: TvLook.animationMs; easing.type: Easing.OutCubic } }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: button.activeFocus ? Theme.seedColor : TvLook.alpha(Theme.seedColor, 0.3)
        Behavior on color { ColorAnimation { duration: TvLook.animationMs } }
    }
    TvFocusFrame {
        anchors.fill: parent
        radius: 10
        focused: button.activeFocus
    }
    TvBusyRing {
        anchors.centerIn: parent
        visible: button.busy
        width: 22
        height: 22
        color: label.color
    }
    TvText {
        id: label
        anchors.centerIn: parent
        opacity: button.busy ? 0 : 1
        text: button.text
        // On the pale unfocused fill of the light theme, the theme's ink.
        color: button.activeFocus || Theme.dark ? "white" : Theme.onSurface
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }

    Keys.onPressed: (e) => {
        e.accepted = TvKeys.isOk(e.key) && !e.isAutoRepeat
        if (e.accepted && !button.busy) button.activated()
    }
    TapHandler { onTapped: if (!button.busy) button.activated() }
}
